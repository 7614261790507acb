// Display numbers: who serves one, which ones are held where this root keeps no lock file, the
// lock files that X servers and Weston look for, and a number held so that nobody serves it.
// Every display number comes from whoever holds it, never from a look at which numbers seem free:
// a number seen free can be taken before it is used.
#pragma once

#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace xharness {

// The socket file of display :N ("N" given).
std::string socket_path(const std::string &n);

// Whether a client can open the display (":N") now.
bool answers(const std::string &display);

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
