// Private X servers for the tests, the benchmark and the run command: Xorg (the dummy driver,
// with or without GLX) and Xvfb, on display numbers they pick themselves.
#pragma once

#include <string>
#include <vector>

#include "harness/process.h"
#include "harness/xorg_config.h"

namespace xharness {

// A private X server, stopped when it goes out of scope. The server picks its display itself
// (-displayfd): it takes the first number whose sockets it can bind and then writes it to a pipe
// of ours, so two servers started side by side, by this process or by any other, never race for
// one number. For a user who is not root, `as_root` can name the command that starts it and
// signals it with root's rights ({"sudo"}, which passes the pipe on as the server's standard
// output); the tests leave it empty and are skipped where Xorg will not start.
struct xserver {
    enum kind { dummy, dummy_without_glx, xvfb };
    process proc;
    std::string name;  // ":N"
    std::string failure;
    std::string log;  // the Xorg server's log file
    std::vector<std::string> as_root;

    xserver() = default;
    xserver(const xserver &) = delete;
    xserver &operator=(const xserver &) = delete;
    ~xserver();

    // Starts the server (Xorg with `config`, or Xvfb at the desktop's mode) and waits until it
    // answers; false, with `failure` saying why, if it does not.
    bool start(kind k, const std::string &config = dummy_config());
    // SIGTERM, and SIGKILL if it has not ended within 10 s.
    void stop();

  private:
    void remove_leftovers();
    void signal_server(int sig);
    int number_pipe = -1;  // kept open while the server runs, so that its standard output has a reader
    bool locked = false;   // its lock file is ours to remove
};

}  // namespace xharness
