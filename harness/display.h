// Finds a display number that no X server holds, for naming one that nobody serves. (Private
// servers pick their own: see xserver in xharness.h.)
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>

namespace xharness {

// The display numbers whose abstract sockets ("@/tmp/.X11-unix/XN") are bound. A server in another
// root (a chroot) holds those without leaving a lock or a socket file in this root's /tmp.
inline std::set<int> abstract_displays() {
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

// The first display number from `from` on with no lock file, no socket file and no abstract
// socket; -1 if all up to 999 are held.
inline int free_display(int from) {
    const std::set<int> held = abstract_displays();
    for (int n = from; n < 1000; ++n) {
        struct stat st;
        const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        const std::string sock = "/tmp/.X11-unix/X" + std::to_string(n);
        if (!held.count(n) && stat(lock.c_str(), &st) != 0 && stat(sock.c_str(), &st) != 0) return n;
    }
    return -1;
}

}  // namespace xharness
