#include "harness/xserver.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace xharness {

std::string dummy_config() { return XORG_CONFIG; }

namespace {

std::string socket_path(const std::string &n) { return "/tmp/.X11-unix/X" + n; }

// The address of display N's socket: the file, or the abstract socket of the same name (whose
// name starts with a zero byte).
socklen_t unix_address(const std::string &n, bool abstract, sockaddr_un &addr) {
    const std::string path = socket_path(n);
    addr = {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
    return socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
}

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

// Whether a client can open the display now.
bool answers(const std::string &display) {
    Display *d = XOpenDisplay(display.c_str());
    if (d) XCloseDisplay(d);
    return d != nullptr;
}

}  // namespace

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

std::pair<int, int> desktop_mode_in(const std::string &config_text) {
    std::istringstream in(config_text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line.substr(0, line.find('#')));
        std::string keyword, first;
        words >> keyword >> first;
        for (char &c : keyword) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (keyword != "modes") continue;
        int w = 0, h = 0;
        char end = 0;
        if (std::sscanf(first.c_str(), "\"%dx%d%c", &w, &h, &end) == 3 && end == '"' && w > 0 && h > 0) return {w, h};
        throw std::runtime_error("the first mode of \"" + line + "\" is not \"WIDTHxHEIGHT\"");
    }
    throw std::runtime_error("no Modes line in the X server's configuration");
}

std::pair<int, int> desktop_mode(const std::string &config) {
    static std::map<std::string, std::pair<int, int>> known;
    const auto at = known.find(config);
    if (at != known.end()) return at->second;
    const std::string text = slurp(config);
    if (text.empty()) throw std::runtime_error("cannot read the X server's configuration " + config);
    return known[config] = desktop_mode_in(text);
}

// ---- xserver ----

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

// ---- wayland_session ----

namespace {

// Xwayland built with libei (Debian's 24.1.14 and later) first offers a client's XTest events to
// the compositor through libei. Weston has no libei server, and when the connection fails Xwayland
// goes back to handling XTest itself, but drops the event in hand: the first XTest event a server
// gets is lost, every later one arrives. A person's keys come through the compositor's keyboard and
// never meet this. So the session spends that first event on the release of a key that is not
// down, which an X server that does take it ignores; the round trip makes sure it was handled.
void wake_xtest(Display *d) {
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, XK_Escape), False, CurrentTime);
    XSync(d, False);
}

// Gives Weston's window on the outer server the keyboard focus, once it is mapped: "" when done,
// or why not. Done before Xwayland starts, which is before any program's window exists: Weston 10
// turns a focus change on the outer server into a wl_keyboard leave of the window it had
// activated, and now and then gives no enter after the focus comes back, so a focus moved while a
// program runs can leave it without a single key for the rest of the run. Weston handles these
// events before Xwayland answers (it dispatches every ready source in each turn of its loop, and
// starting Xwayland takes many), so they are behind it when a program starts.
std::string focus_compositor_window(const std::string &outer, unsigned long &window, double seconds) {
    Display *d = XOpenDisplay(outer.c_str());
    if (!d) return "cannot open the outer display " + outer;
    std::string why = "Weston's window was not mapped on " + outer + " within " + std::to_string(int(seconds)) + " s";
    const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
    while (clock_type::now() < until) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
        const Window only = count == 1 ? children[0] : 0;
        if (children) XFree(children);
        XWindowAttributes a{};
        if (only && XGetWindowAttributes(d, only, &a) && a.map_state == IsViewable) {
            XSetInputFocus(d, only, RevertToParent, CurrentTime);
            XSync(d, False);
            window = only;
            why.clear();
            break;
        }
        if (count > 1) {
            why = "the outer display " + outer + " holds " + std::to_string(count) + " windows, not Weston's alone";
            break;
        }
        pause_ms(20);
    }
    XCloseDisplay(d);
    return why;
}

}  // namespace

wayland_session::~wayland_session() { stop(); }

// The backend is named by its module's file: Weston 10 (Debian 12) knows no other name ("unknown
// backend \"headless\""), and Weston 14 (Debian 13) takes it beside the short one; both take
// --xwayland and log the display Xwayland listens on in the same words.
//
// Weston takes the first display number that has no lock file and whose abstract socket it can
// bind; but Weston 10 (Debian 12), when the bind fails and its log line has changed errno (as it
// does in a root without time zone data), takes the number all the same and its clients reach the
// other server. A server in another root (a chroot shares the abstract sockets, not /tmp) leaves no
// lock file here, and so neither does one that picked its number itself. So every number held that
// way gets a lock file naming this process while Weston picks, and the session checks that the
// display it picked is its own, trying again if not.
bool wayland_session::start(int width, int height) {
    for (int attempt = 1; attempt <= 3; ++attempt) {
        std::vector<std::string> held;
        for (int n : abstract_displays())
            if (lock_display(std::to_string(n), getpid())) held.push_back(std::to_string(n));
        const bool started = start_once(width, height);
        for (const std::string &n : held) unlock_display(n, getpid());
        if (started || display.empty()) return started;
        stop();  // another server answers on the display it picked
        display.clear();
    }
    return false;
}

bool wayland_session::start_once(int width, int height) {
    outer_window = 0;
    std::string runtime = scratch() + "/wayland-XXXXXX";
    if (!mkdtemp(runtime.data())) {
        failure = "cannot make a runtime folder in " + scratch();
        return false;
    }
    const std::string log = runtime + "/weston.log";
    const std::string socket = "wayland-viewer-" + std::to_string(getpid());
    std::vector<std::string> argv = {"weston",
                                     "--xwayland",
                                     "--socket=" + socket,
                                     "--width=" + std::to_string(width),
                                     "--height=" + std::to_string(height),
                                     "--idle-time=0",
                                     "--log=" + log};
    if (outer.empty())
        argv.insert(argv.begin() + 1, "--backend=headless-backend.so");
    else
        argv.insert(argv.begin() + 1, {"--backend=x11-backend.so", "--use-pixman"});
    proc = spawn(argv, {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", outer}}, "weston");
    const std::regex listening("xserver listening on display (:[0-9]+)");
    const auto until = clock_type::now() + std::chrono::seconds(20);
    while (clock_type::now() < until) {
        if (wait_for_exit(proc, 0)) {
            failure = "weston ended at start: " + describe(proc) + slurp(log);
            return false;
        }
        std::smatch m;
        const std::string text = slurp(log);
        if (display.empty() && std::regex_search(text, m, listening)) {
            display = m[1];
            // Weston listens on the display's sockets itself until Xwayland starts, so they must
            // name it: a display that another server answers on is not this session's.
            const pid_t owner = server_pid(display);
            if (owner != proc.pid) {
                failure = "weston said it listens on " + display + ", but process " + std::to_string(owner) +
                          " answers there: " + slurp(log);
                return false;
            }
        }
        if (!display.empty() && !outer.empty() && !outer_window) {
            failure = focus_compositor_window(outer, outer_window, 10);
            if (!failure.empty()) return false;
        }
        if (!display.empty())
            if (Display *d = XOpenDisplay(display.c_str())) {
                if (wakes_xtest) wake_xtest(d);
                XCloseDisplay(d);
                return true;
            }
        pause_ms(50);
    }
    failure = "weston's Xwayland did not answer within 20 s: " + slurp(log);
    return false;
}

void wayland_session::stop() {
    if (proc.pid > 0 && !proc.status) {
        kill(proc.pid, SIGTERM);
        if (!wait_for_exit(proc, 10)) kill_and_reap(proc);
    }
}

// ---- unserved_display ----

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
