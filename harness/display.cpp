#include "harness/display.h"

#include <X11/Xlib.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "harness/process.h"

namespace xharness {

std::string socket_path(const std::string &n) { return "/tmp/.X11-unix/X" + n; }

namespace {

// The address of display :N's socket file, or of the abstract socket of the same name (whose name
// starts with a zero byte).
socklen_t unix_address(const std::string &n, bool abstract, sockaddr_un &addr) {
    const std::string path = socket_path(n);
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
}

}  // namespace

bool answers(const std::string &display) {
    Display *d = XOpenDisplay(display.c_str());
    if (d) XCloseDisplay(d);
    return d != nullptr;
}

pid_t server_pid(const std::string &display) {
    for (bool abstract : {true, false}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_un addr;
        const socklen_t len = unix_address(display.substr(1), abstract, addr);
        ucred peer{};
        socklen_t peer_len = sizeof peer;
        const bool known = connect(fd, reinterpret_cast<const sockaddr *>(&addr), len) == 0 &&
                           getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) == 0;
        close(fd);
        if (known) return peer.pid;
    }
    return -1;
}

std::set<int> abstract_displays() {
    std::set<int> held;
    std::ifstream unix_sockets("/proc/net/unix");
    const std::string prefix = "@/tmp/.X11-unix/X";
    for (std::string line; std::getline(unix_sockets, line);) {
        const size_t at = line.find(prefix);
        if (at == std::string::npos) continue;
        try {
            held.insert(std::stoi(line.substr(at + prefix.size())));
        } catch (const std::exception &) {
        }
    }
    return held;
}

bool lock_display(const std::string &n, pid_t pid) {
    const std::string lock = "/tmp/.X" + n + "-lock";
    const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0) return false;
    char text[16];
    const int len = std::snprintf(text, sizeof text, "%10d\n", int(pid));
    const bool written = write(fd, text, size_t(len)) == len;
    close(fd);
    if (!written) unlink(lock.c_str());
    return written;
}

void unlock_display(const std::string &n, pid_t pid) {
    const std::string lock = "/tmp/.X" + n + "-lock";
    std::istringstream owner(slurp(lock));
    pid_t named = 0;
    if (owner >> named && named == pid) unlink(lock.c_str());
}

unserved_display::unserved_display(int from) {
    // X servers make the sockets' folder world-writable and sticky; it may not be there yet.
    if (mkdir("/tmp/.X11-unix", 01777) == 0) chmod("/tmp/.X11-unix", 01777);
    for (int n = from; n < 1000; ++n)
        if (hold(n)) return;
    failure = "every display number from " + std::to_string(from) + " to 999 is held by someone: " + failure;
}

unserved_display::~unserved_display() { release(); }

// Takes display N as a server does, each step one that fails if someone else has it: the abstract
// socket, the lock file, the socket file, and the TCP ports on the loopback addresses. False, with
// nothing held, if any is taken.
bool unserved_display::hold(int n) {
    number = std::to_string(n);
    // Binds a socket of its own to the address, unless someone has it: 0, or why not.
    auto bound = [this](int family, const void *addr, socklen_t len) {
        const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return errno;
        // An IPv6 socket that takes ::1 alone, not IPv4's port as well.
        const int on = 1;
        if (family == AF_INET6) setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
        if (bind(fd, static_cast<const sockaddr *>(addr), len) != 0) {
            const int why = errno;
            close(fd);
            return why;
        }
        sockets.push_back(fd);
        return 0;
    };
    auto taken = [this](const std::string &what, int why) {
        failure = "display :" + number + ": " + what + ": " + strerror(why);
        release();
        return false;
    };
    sockaddr_un abstract, file;
    const socklen_t abstract_len = unix_address(number, true, abstract), file_len = unix_address(number, false, file);
    if (const int why = bound(AF_UNIX, &abstract, abstract_len)) return taken("its abstract socket", why);
    if (!lock_display(number, getpid())) return taken("its lock file", EEXIST);
    locked = true;
    if (const int why = bound(AF_UNIX, &file, file_len)) return taken("its socket file", why);
    socket_file = socket_path(number);
    // Xlib tries TCP on localhost, port 6000 + N, when the local sockets refuse it.
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(uint16_t(6000 + n));
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (const int why = bound(AF_INET, &v4, sizeof v4)) return taken("its TCP port on 127.0.0.1", why);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(uint16_t(6000 + n));
    v6.sin6_addr = in6addr_loopback;
    // A machine without IPv6 has no ::1, where nobody can serve the display either.
    const int why = bound(AF_INET6, &v6, sizeof v6);
    if (why != 0 && why != EADDRNOTAVAIL && why != EAFNOSUPPORT) return taken("its TCP port on ::1", why);
    name = ":" + number;
    failure.clear();
    return true;
}

void unserved_display::release() {
    for (int fd : sockets) close(fd);
    sockets.clear();
    // The socket file is ours while it exists: nobody can bind the path until it is gone.
    if (!socket_file.empty()) unlink(socket_file.c_str());
    socket_file.clear();
    if (locked) unlock_display(number, getpid());
    locked = false;
    name.clear();
}

}  // namespace xharness
