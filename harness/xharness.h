// Helpers for driving the viewer on private X servers: child processes with their output in files,
// Xorg (dummy driver) and Xvfb servers on display numbers they pick themselves, the desktop's mode
// as the dummy server's configuration gives it, and a client connection that reads the video mode
// and the screen and presses keys through XTest. Used by the end-to-end tests, the benchmark and the run
// command (through private-xorg); XORG_CONFIG names the dummy server's configuration.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/xf86vmode.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "harness/display.h"

extern char **environ;

namespace xharness {

using clock_type = std::chrono::steady_clock;

// The process's scratch folder, made on first use: the servers' logs, the programs' output, traces
// and frames. Whoever made it removes it when it is done with it (remove_scratch()), unless it
// keeps it for a look at a failure.
struct scratch_folder {
    std::string path;
    bool made = false;
};
inline scratch_folder &scratch_state() {
    static scratch_folder folder;
    return folder;
}
inline std::string scratch() {
    scratch_folder &f = scratch_state();
    if (!f.made) {
        char templ[] = "/tmp/viewer-e2e-XXXXXX";
        if (!mkdtemp(templ))
            throw std::runtime_error(std::string("cannot make a scratch folder in /tmp: ") + strerror(errno));
        f.path = templ;
        f.made = true;
    }
    return f.path;
}
// Removes the scratch folder if there is one; the next scratch() makes a new one.
inline void remove_scratch() {
    scratch_folder &f = scratch_state();
    if (!f.made) return;
    std::error_code ignored;
    std::filesystem::remove_all(f.path, ignored);
    f = {};
}

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- processes ----

struct process {
    pid_t pid = -1;
    std::string out, err;  // paths of its standard output and error
    std::optional<int> status;
};

// Starts argv (searched for on PATH) with our environment changed as asked ("" unsets). With
// `to_files`, its input is /dev/null and its output goes to files (p.out, p.err); without, it
// shares ours. With `out_fd`, its standard output is that descriptor instead (p.out stays empty).
// A program that cannot be started ends at once with status 127, as a shell reports it.
inline process spawn_with(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                          const std::string &tag, bool to_files, int out_fd = -1) {
    static int serial = 0;
    process p;
    ++serial;
    if (to_files) {
        if (out_fd < 0) p.out = scratch() + "/" + tag + "-" + std::to_string(serial) + ".out";
        p.err = scratch() + "/" + tag + "-" + std::to_string(serial) + ".err";
    }

    std::map<std::string, std::string> vars;
    for (char **e = environ; *e; ++e) {
        const std::string kv = *e;
        const size_t eq = kv.find('=');
        if (eq != std::string::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    for (const auto &e : env) {
        if (e.second.empty())
            vars.erase(e.first);
        else
            vars[e.first] = e.second;
    }
    std::vector<std::string> kvs;
    for (const auto &v : vars) kvs.push_back(v.first + "=" + v.second);
    std::vector<char *> args, envp;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    for (const auto &kv : kvs) envp.push_back(const_cast<char *>(kv.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    if (to_files) {
        posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
        if (out_fd < 0) posix_spawn_file_actions_addopen(&io, 1, p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&io, 2, p.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (out_fd >= 0) posix_spawn_file_actions_adddup2(&io, out_fd, 1);
    if (posix_spawnp(&p.pid, args[0], &io, nullptr, args.data(), envp.data()) != 0) {
        p.pid = -1;
        p.status = 127 << 8;  // as wait reports exit(127)
    }
    posix_spawn_file_actions_destroy(&io);
    return p;
}

// A child whose output goes to files, as the tests and the benchmark start every program.
inline process spawn(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
                     const std::string &tag) {
    return spawn_with(argv, env, tag, true);
}

// The environment a viewer under test runs in: its display and, when the test run names one in
// VIEWER_TEST_PRELOAD, a library to preload. The sanitizer run preloads Mesa's driver that way so
// that it stays mapped until the leak check at exit (see tests/lsan.supp).
inline std::map<std::string, std::string> viewer_env(const std::string &display) {
    std::map<std::string, std::string> env = {{"DISPLAY", display}};
    if (const char *preload = std::getenv("VIEWER_TEST_PRELOAD")) env["LD_PRELOAD"] = preload;
    return env;
}

// Waits up to `seconds` for the process to end; true when it did. With `use`, also collects the
// resources it used.
inline bool wait_for_exit(process &p, double seconds, rusage *use = nullptr) {
    const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
    while (!p.status) {
        int st = 0;
        const pid_t r = wait4(p.pid, &st, WNOHANG, use);
        if (r == p.pid)
            p.status = st;
        else if (clock_type::now() > until)
            return false;
        else
            pause_ms(10);
    }
    return true;
}

inline void end(process &p) {
    if (p.pid > 0 && !p.status) {
        kill(p.pid, SIGKILL);
        wait_for_exit(p, 5);
    }
}

inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// ---- X servers ----

// The process that serves X display `display` (":N"), as its socket tells a client that
// connects; -1 if nobody does.
inline pid_t server_pid(const std::string &display) {
    const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
    for (bool abstract : {true, false}) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // An abstract socket's name starts with a zero byte.
        std::memcpy(addr.sun_path + (abstract ? 1 : 0), path.c_str(), path.size());
        const socklen_t len = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + (abstract ? 1 : 0));
        ucred peer{};
        socklen_t peer_len = sizeof peer;
        const bool known = connect(fd, reinterpret_cast<const sockaddr *>(&addr), len) == 0 &&
                           getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_len) == 0;
        close(fd);
        if (known) return peer.pid;
    }
    return -1;
}

// Marks display :N as taken the way X servers and Weston look for it, with a lock file naming
// `pid`, for the servers that pick their display without making one (-displayfd) and yet share
// the numbers with those that look for lock files first (Weston's Xwayland). False if the file is
// there already.
inline bool lock_display(const std::string &n, pid_t pid) {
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

// Removes the lock file of display :N if it still names `pid` (another server may have taken the
// number since).
inline void unlock_display(const std::string &n, pid_t pid) {
    const std::string lock = "/tmp/.X" + n + "-lock";
    std::istringstream owner(slurp(lock));
    pid_t named = 0;
    if (owner >> named && named == pid) unlink(lock.c_str());
}

// The desktop's mode in the text of an Xorg configuration: the first mode its Modes line names,
// the one the server starts in ("1024x768" gives {1024, 768}). Keywords are read as Xorg reads
// them, in any case, and comments are skipped. Throws when there is no such line.
inline std::pair<int, int> desktop_mode_in(const std::string &config_text) {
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

// The desktop's mode of the server that `config` configures (by default the harness's dummy
// server), read from the file once per path.
inline std::pair<int, int> desktop_mode(const std::string &config = XORG_CONFIG) {
    static std::map<std::string, std::pair<int, int>> known;
    const auto at = known.find(config);
    if (at != known.end()) return at->second;
    const std::string text = slurp(config);
    if (text.empty()) throw std::runtime_error("cannot read the X server's configuration " + config);
    return known[config] = desktop_mode_in(text);
}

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
    int number_pipe = -1;  // kept open while the server runs, so that its standard output has a reader
    bool locked = false;   // its lock file is ours to remove

    xserver() = default;
    xserver(const xserver &) = delete;
    xserver &operator=(const xserver &) = delete;

    bool start(kind k, const std::string &config = "") {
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
                failure = program + " ended at start: " + slurp(proc.err);
            else
                failure = program + " gave no display number within 20 s";
            stop();
            return false;
        }
        name = ":" + number;
        locked = lock_display(number, proc.pid);
        // It writes the number once it takes connections; a client that cannot connect now means
        // something else is wrong.
        if (Display *d = XOpenDisplay(name.c_str())) {
            XCloseDisplay(d);
            return true;
        }
        failure = program + " said " + name + " but does not answer there";
        stop();
        return false;
    }
    // The line of digits the server writes to `fd` once it is ready, or "" if it ends (or the time
    // runs out) first.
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
    // SIGTERM, and SIGKILL if it has not ended within 10 s.
    void stop() {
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
    // A server killed outright leaves its socket file in /tmp. It goes unless another server has
    // taken the number since.
    void remove_leftovers() {
        if (name.empty() || abstract_displays().count(std::stoi(name.substr(1)))) return;
        unlink(("/tmp/.X11-unix/X" + name.substr(1)).c_str());
    }
    void signal_server(int sig) {
        if (as_root.empty()) {
            kill(proc.pid, sig);
            return;
        }
        // A server started through sudo: sudo passes the signal on to it.
        std::vector<std::string> argv = as_root;
        argv.insert(argv.end(), {"kill", "-" + std::to_string(sig), std::to_string(proc.pid)});
        process k = spawn(argv, {}, "kill");
        if (!wait_for_exit(k, 10)) end(k);
    }
    ~xserver() { stop(); }
};

// A client connection for looking at the screen and pressing keys.
struct screen {
    Display *d = nullptr;
    explicit screen(const std::string &name) : d(XOpenDisplay(name.c_str())) {}
    ~screen() {
        if (d) XCloseDisplay(d);
    }
    // The current video mode, as XF86VidMode sees it (RandR does not see its switches).
    std::pair<int, int> mode() const {
        int clock = 0;
        XF86VidModeModeLine line{};
        if (!XF86VidModeGetModeLine(d, DefaultScreen(d), &clock, &line)) return {-1, -1};
        if (line.privsize > 0) XFree(line.c_private);
        return {line.hdisplay, line.vdisplay};
    }
    // For a run whose frames may take longer than a press: Esc stays down until it ends.
    bool hold_escape_until_exit(process &p, double seconds) const;
    void press_escape() const {
        const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
        XTestFakeKeyEvent(d, esc, True, CurrentTime);
        XFlush(d);
        pause_ms(100);  // held as a person holds a key
        XTestFakeKeyEvent(d, esc, False, CurrentTime);
        XFlush(d);
    }
    // The 640x480 full-screen window's pixels, read from the root window, as 0xRRGGBB.
    std::vector<uint32_t> grab() const {
        std::vector<uint32_t> px;
        XImage *img = XGetImage(d, DefaultRootWindow(d), 0, 0, 640, 480, AllPlanes, ZPixmap);
        if (!img) return px;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
        XDestroyImage(img);
        return px;
    }
};

inline bool screen::hold_escape_until_exit(process &p, double seconds) const {
    const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, esc, True, CurrentTime);
    XFlush(d);
    const bool ended = wait_for_exit(p, seconds);
    XTestFakeKeyEvent(d, esc, False, CurrentTime);
    XFlush(d);
    return ended;
}

inline bool exited_with(const process &p, int code) {
    return p.status && WIFEXITED(*p.status) && WEXITSTATUS(*p.status) == code;
}

inline std::string describe(const process &p) {
    if (!p.status) return "still running";
    if (WIFSIGNALED(*p.status))
        return "killed by signal " + std::to_string(WTERMSIG(*p.status)) + (WCOREDUMP(*p.status) ? " (core)" : "");
    return "exit status " + std::to_string(WEXITSTATUS(*p.status)) + ", stderr: " + slurp(p.err);
}

}  // namespace xharness
