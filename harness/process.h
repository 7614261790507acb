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

struct process {
    pid_t pid = -1;
    std::string out, err;  // paths of its standard output and error
    std::optional<int> status;
};

// Starts argv (searched for on PATH) with our environment changed as asked ("" unsets). With
// `to_files`, its input is /dev/null and its output goes to files (p.out, p.err); without, it
// shares ours. With `out_fd`, its standard output is that descriptor instead (p.out stays empty).
// A program that cannot be started ends at once with status 127, as a shell reports it.
process spawn_with(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                   const std::string &tag, bool to_files, int out_fd = -1);

// A child whose output goes to files, as the tests and the benchmark start every program.
process spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
              const std::string &tag);

// The environment a viewer under test runs in: its display and, preloaded, `tap` (the frame tap)
// when given, then the library that the test run names in VIEWER_TEST_PRELOAD. The sanitizer run
// preloads Mesa's driver that way so that it stays mapped until the leak check at exit (see
// tests/lsan.supp).
std::map<std::string, std::string> viewer_env(const std::string &display, const std::string &tap = "");

// Waits up to `seconds` for the process to end; true when it did. With `use`, also collects the
// resources it used.
bool wait_for_exit(process &p, double seconds, rusage *use = nullptr);
// Kills the process if it is still running, and collects it.
void end(process &p);

bool exited_with(const process &p, int code);
// How it ended (its status, and its standard error), or that it is still running.
std::string describe(const process &p);

}  // namespace xharness
