// Private X servers for the tests, the benchmark and the run command: Xorg (dummy driver) and Xvfb
// on display numbers they pick themselves, a Weston session whose Xwayland serves the programs,
// the desktop's mode as the dummy server's configuration gives it, and a display number held so
// that nobody serves it. Every display number comes from whoever holds it, never from a look at
// which numbers seem free: a number seen free can be taken before it is used.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness/process.h"

namespace xharness {

// The dummy server's configuration that the harness ships (harness/xorg-dummy.conf).
std::string dummy_config();

// The process that serves X display `display` (":N"), as its socket tells a client that
// connects; -1 if nobody does.
pid_t server_pid(const std::string &display);

// The display numbers whose abstract sockets ("@/tmp/.X11-unix/XN") are bound. A server in another
// root (a chroot) holds those without leaving a lock or a socket file in this root's /tmp.
std::set<int> abstract_displays();

// Marks display :N as taken the way X servers and Weston look for it, with a lock file naming
// `pid`, for the servers that pick their display without making one (-displayfd) and yet share
// the numbers with those that look for lock files first (Weston's Xwayland). False if the file is
// there already.
bool lock_display(const std::string &n, pid_t pid);
// Removes the lock file of display :N if it still names `pid` (another server may have taken the
// number since).
void unlock_display(const std::string &n, pid_t pid);

// The desktop's mode in the text of an Xorg configuration: the first mode its Modes line names,
// the one the server starts in ("1024x768" gives {1024, 768}). Keywords are read as Xorg reads
// them, in any case, and comments are skipped. Throws when there is no such line.
std::pair<int, int> desktop_mode_in(const std::string &config_text);
// The desktop's mode of the server that `config` configures, read from the file once per path.
std::pair<int, int> desktop_mode(const std::string &config = dummy_config());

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

// Weston with one output of the given size and Xwayland, on its headless backend or nested in an
// outer X server (`outer`), in a runtime
// folder of its own (a fresh one per session, so that sessions side by side share no socket):
// `display` is the X display its Xwayland serves, which starts on the first X connection. Weston
// picks that display itself, and the session checks that the display answers as Weston's.
struct wayland_session {
    process proc;
    std::string display, failure;
    // Whether start() spends the server's first XTest event on a harmless one, so that the tests'
    // presses all arrive (see xserver.cpp); off only to watch what Xwayland does with that event.
    bool wakes_xtest = true;
    // Empty: Weston on its headless backend. An X display: Weston on its X11 backend in a window
    // there, drawn with pixman, so that the outer server's keyboard reaches Weston as a person's
    // keyboard does and its screen shows what Weston composed.
    std::string outer;
    // On the outer server, Weston's window: it has the keyboard focus from before Xwayland starts
    // until the session ends, as a compositor on a person's screen has the keyboard.
    unsigned long outer_window = 0;

    wayland_session() = default;
    wayland_session(const wayland_session &) = delete;
    wayland_session &operator=(const wayland_session &) = delete;
    ~wayland_session();

    bool start(int width, int height);
    void stop();

  private:
    bool start_once(int width, int height);
};

// A display number that nobody serves and nobody can take while this lives, for the tests of a
// display where nobody answers. It holds the number as a server would, with its lock file, its
// abstract socket and its socket file, and the TCP ports a client falls back to, all bound but
// none listening: a client that connects there is refused, and a server looking for a number of
// its own passes it by. `name` is ":N", or "" if no number could be held (`failure` says why).
struct unserved_display {
    std::string name, failure;

    explicit unserved_display(int from = 100);
    unserved_display(const unserved_display &) = delete;
    unserved_display &operator=(const unserved_display &) = delete;
    ~unserved_display();

  private:
    bool hold(int n);
    void release();
    std::vector<int> sockets;
    std::string number, socket_file;
    bool locked = false;
};

}  // namespace xharness
