// Runs a command on a private X server: Xorg with the dummy driver and the harness's configuration,
// on a display it picks itself, started as the tests start it (harness/xserver.h) and stopped when
// the command has ended. The run command uses it where there is no display.
//
//   private-xorg [--save-frames N --save-dir DIR] [--escape-when FILE] [--escape-after S]
//                -- COMMAND [ARG...]
//
// COMMAND runs with DISPLAY naming the server and with our input and output. With --save-frames,
// it runs with the frame tap built beside private-xorg preloaded, saving frames 1 to N into DIR,
// and Esc comes once the tap has written DIR/done. With --escape-when, once FILE exists (or after
// S seconds, 120 unless given) Esc is pressed through XTest, as the tests press it, and held until
// COMMAND ends; after 30 s more it is killed. A user who is not
// root starts the server through sudo. The exit status is COMMAND's (128 + N when signal N ended
// it), 125 when the server cannot be started; SIGINT, SIGTERM and SIGHUP pass SIGTERM on to
// COMMAND, then stop the server.
#include <getopt.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "harness/x_client.h"
#include "harness/xserver.h"

using namespace xharness;

namespace {

volatile sig_atomic_t stop_signal = 0;
void on_stop_signal(int sig) { stop_signal = sig; }

constexpr int kCannotStart = 125;
constexpr double kHoldSeconds = 30;

constexpr const char *kUsage =
    "usage: private-xorg [--save-frames N --save-dir DIR] [--escape-when FILE] [--escape-after SECONDS]\n"
    "                    -- COMMAND [ARG...]\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Waits until the command ends or `until_true()` holds: true then, false when a stop signal came
// first.
template <typename F>
bool wait_unless_stopped(process &p, F until_true) {
    while (!stop_signal && !wait_for_exit(p, 0.05))
        if (until_true()) return true;
    return !stop_signal;
}

int status_of(const process &p) {
    if (!p.status) return 1;
    if (WIFSIGNALED(*p.status)) return 128 + WTERMSIG(*p.status);
    return WEXITSTATUS(*p.status);
}

// Holds Esc down until the command ends, as the tests end a run; kills it if Esc does not.
void escape(const xserver &x, process &p, const std::string &name) {
    const x_client s(x.name);
    if (s.d && s.hold_escape_until_exit(p, kHoldSeconds)) return;
    std::fprintf(stderr, "private-xorg: %s did not end %.0f s after Esc; killing it\n", name.c_str(), kHoldSeconds);
    kill_and_reap(p);
}

// What the command line asks for.
struct request {
    std::string escape_when, save_dir;
    double escape_after = 120;
    long save_frames = 0;
    std::vector<std::string> command;
};

// Reads the command line into `r`: -1 when the command is to run, or the status to exit with.
int read_options(int argc, char **argv, request &r) {
    static const option options[] = {{"escape-when", required_argument, nullptr, 'w'},
                                     {"escape-after", required_argument, nullptr, 'a'},
                                     {"save-frames", required_argument, nullptr, 'n'},
                                     {"save-dir", required_argument, nullptr, 'd'},
                                     {"help", no_argument, nullptr, 'h'},
                                     {nullptr, 0, nullptr, 0}};
    // "+": the options end at the command's name.
    for (int c; (c = getopt_long(argc, argv, "+", options, nullptr)) != -1;) {
        if (c == 'w') {
            r.escape_when = optarg;
        } else if (c == 'a') {
            r.escape_after = std::atof(optarg);
            if (r.escape_after <= 0) return usage();
        } else if (c == 'n') {
            r.save_frames = std::atol(optarg);
            if (r.save_frames <= 0) return usage();
        } else if (c == 'd') {
            r.save_dir = optarg;
        } else if (c == 'h') {
            std::fputs(kUsage, stdout);
            return 0;
        } else {
            return usage();
        }
    }
    if (optind >= argc || (r.save_frames > 0) != !r.save_dir.empty()) return usage();
    r.command.assign(argv + optind, argv + argc);
    if (r.save_frames > 0 && r.escape_when.empty()) r.escape_when = r.save_dir + "/done";
    return -1;
}

// The command's environment: with frames to save, the frame tap's.
std::map<std::string, std::string> command_env(const request &r, const std::string &display) {
    std::map<std::string, std::string> env = {{"DISPLAY", display}};
    if (r.save_frames > 0) {
        env = viewer_env(display, FRAMETAP_PATH);
        env["FRAMETAP_SAVE_DIR"] = r.save_dir;
        env["FRAMETAP_SAVE_FRAMES"] = std::to_string(r.save_frames);
    }
    return env;
}

}  // namespace

int main(int argc, char **argv) {
    request r;
    if (const int status = read_options(argc, argv, r); status >= 0) return status;
    const std::vector<std::string> &command = r.command;

    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, on_stop_signal);

    xserver x;
    if (geteuid() != 0) x.as_root = {"sudo"};
    if (!x.start(xserver::dummy)) {
        std::fprintf(stderr, "private-xorg: %s\n", x.failure.c_str());
        if (!x.log.empty()) std::fprintf(stderr, "private-xorg: the server's log is %s\n", x.log.c_str());
        return kCannotStart;
    }
    process p = spawn_with(command, command_env(r, x.name), "command", false);
    if (!r.escape_when.empty()) {
        const auto give_up = clock_type::now() + std::chrono::duration<double>(r.escape_after);
        const bool time_for_esc =
            wait_unless_stopped(p, [&] { return exists(r.escape_when) || clock_type::now() > give_up; });
        if (time_for_esc && !p.status) escape(x, p, command[0]);
    }
    wait_unless_stopped(p, [] { return false; });
    terminate(p);  // if a stop signal came first
    const int status = stop_signal ? 128 + stop_signal : status_of(p);
    x.stop();
    remove_scratch();
    return status;
}
