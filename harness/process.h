// Child processes for the tests, the benchmark and the run command: started with their output in
// files of the process's scratch folder, waited for with a time limit, ended, and described.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace xharness {

using clock_type = std::chrono::steady_clock;

// The process's scratch folder, made on first use: the servers' logs, the programs' output, traces
// and frames. Whoever made it removes it when it is done with it (remove_scratch()), unless it
// keeps it for a look at a failure.
std::string scratch();
bool has_scratch();
// Removes the scratch folder if there is one; the next scratch() makes a new one.
void remove_scratch();

std::string slurp(const std::string &path);
std::vector<std::string> lines(const std::string &text);
void pause_ms(int ms);

// Asks `done` every `every_ms` until it holds or `seconds` have passed, and says whether it held,
// for waits on what a child or a server does. `done` is asked once more when the time is up, so a
// wait of 0 s asks once.
template <typename Done>
bool wait_until(double seconds, int every_ms, Done done) {
    const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (clock_type::now() >= until) return false;
        pause_ms(every_ms);
    }
    return true;
}

// A child process. It ends with its owner: the destructor (or a move onto it) kills it if it
// still runs and reaps it, so no path out of a test, a failed assertion's included, leaves it
// running.
class process {
  public:
    pid_t pid = -1;
    std::string out_path, err_path;  // the files of its standard output and error ("" if not to files)
    std::optional<int> status;       // as wait reports it, once it has ended
    bool timed_out = false;          // run() killed it when its time ran out

    process() = default;
    process(process &&other) noexcept;
    process &operator=(process &&other) noexcept;
    process(const process &) = delete;
    process &operator=(const process &) = delete;
    ~process();

    // What it has written so far to its standard output, and to its standard error.
    std::string output() const;
    std::string errors() const;
};

// Starts argv (searched for on PATH) with our environment changed as asked ("" unsets). With
// `to_files`, its input is /dev/null and its output goes to files (out_path, err_path); without,
// it shares ours. With `out_fd`, its standard output is that descriptor instead (out_path stays
// empty). A program that cannot be started ends at once with status 127, as a shell reports it.
process spawn_with(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                   const std::string &tag, bool to_files, int out_fd = -1);

// A child whose output goes to files, as the tests and the benchmark start every program.
process spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
              const std::string &tag);

// Runs argv to its end, its output in files: it is killed if it has not ended within `seconds`
// (`timed_out` then says so). Its status and output are the returned process's.
process run(const std::vector<std::string> &argv, double seconds, const std::map<std::string, std::string> &env = {},
            const std::string &tag = "run");

// The environment a viewer under test runs in: its display and, preloaded, `tap` (the frame tap)
// when given, then the library that the test run names in VIEWER_TEST_PRELOAD. The sanitizer run
// preloads Mesa's driver that way so that it stays mapped until the leak check at exit (see
// tests/lsan.supp).
std::map<std::string, std::string> viewer_env(const std::string &display, const std::string &tap = "");

// Waits up to `seconds` for the process to end; true when it did. With `use`, also collects the
// resources it used.
bool wait_for_exit(process &p, double seconds, rusage *use = nullptr);
// SIGKILL if it is still running, and reaps it.
void kill_and_reap(process &p);
// SIGTERM if it is still running, so that it ends as it would at Esc; SIGKILL if it has not ended
// within `seconds`. Reaped either way.
void terminate(process &p, double seconds = 10);

bool exited_with(const process &p, int code);
// How it ended (its status, and its standard error), or that it is still running.
std::string describe(const process &p);

}  // namespace xharness
