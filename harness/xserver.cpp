#include "harness/xserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "harness/display.h"

namespace xharness {

namespace {

// The line of digits the server writes to `fd` once it is ready, or "" if it ends (or the time runs
// out) first.
std::string read_display_number(int fd, double seconds) {
    std::string text;
    const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
    while (clock_type::now() < until) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 50) < 0 && errno != EINTR) return "";
        if (ready.revents & (POLLIN | POLLHUP)) {
            char buf[32];
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) return "";  // every writer gone: the server ended
            text.append(buf, size_t(n));
            const size_t end = text.find('\n');
            if (end != std::string::npos) {
                text.resize(end);
                const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
                return digits ? text : "";
            }
        }
    }
    return "";
}

}  // namespace

xserver::~xserver() { stop(); }

bool xserver::start(kind k, const std::string &config) {
    static int serial = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        failure = std::string("cannot make a pipe for the server's display number: ") + strerror(errno);
        return false;
    }
    // The display number comes on the server's standard output; it writes nothing else there.
    std::vector<std::string> argv;
    if (k == xvfb) {
        const auto [w, h] = desktop_mode();
        const std::string screen_size = std::to_string(w) + "x" + std::to_string(h) + "x24";
        argv = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", screen_size};
    } else {
        log = scratch() + "/xorg-" + std::to_string(++serial) + ".log";
        argv = {"Xorg",      "-displayfd", "1",           "-config",   config,     "-noreset",
                "-nolisten", "tcp",        "-novtswitch", "-sharevts", "-logfile", log};
        if (k == dummy_without_glx) argv.insert(argv.end(), {"-extension", "GLX"});
    }
    const std::string program = argv[0];
    argv.insert(argv.begin(), as_root.begin(), as_root.end());
    proc = spawn_with(argv, {}, "xserver", true, fds[1]);
    close(fds[1]);
    number_pipe = fds[0];
    const std::string number = read_display_number(number_pipe, 20);
    if (number.empty()) {
        if (wait_for_exit(proc, 1))
            failure = program + " ended at start: " + proc.errors();
        else
            failure = program + " gave no display number within 20 s";
        stop();
        return false;
    }
    name = ":" + number;
    locked = lock_display(number, proc.pid);
    // It writes the number once it takes connections; a client that cannot connect now means
    // something else is wrong.
    if (answers(name)) return true;
    failure = program + " said " + name + " but does not answer there";
    stop();
    return false;
}

void xserver::stop() {
    if (proc.pid > 0 && !proc.status) {
        signal_server(SIGTERM);
        if (!wait_for_exit(proc, 10)) {
            signal_server(SIGKILL);
            wait_for_exit(proc, 5);
        }
    }
    if (proc.status && WIFSIGNALED(*proc.status) && WTERMSIG(*proc.status) == SIGKILL) remove_leftovers();
    if (locked) unlock_display(name.substr(1), proc.pid);
    locked = false;
    if (number_pipe >= 0) close(number_pipe);
    number_pipe = -1;
}

// A server killed outright leaves its socket file in /tmp. It goes unless another server has taken
// the number since.
void xserver::remove_leftovers() {
    if (name.empty() || abstract_displays().count(std::stoi(name.substr(1)))) return;
    unlink(socket_path(name.substr(1)).c_str());
}

void xserver::signal_server(int sig) {
    if (as_root.empty()) {
        kill(proc.pid, sig);
        return;
    }
    // A server started through sudo: sudo passes the signal on to it.
    std::vector<std::string> argv = as_root;
    argv.insert(argv.end(), {"kill", "-" + std::to_string(sig), std::to_string(proc.pid)});
    run(argv, 10, {}, "kill");
}

}  // namespace xharness
