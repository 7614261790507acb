// The desktops users have: a desktop mode set through RandR, as display settings set it, comes
// back after a run of either program, ended by Esc or a stop signal; and a Wayland session, where
// the programs run in Xwayland.
#include "tests/e2e.h"  // before Xrandr.h: GoogleTest must come before Xlib's macros

#include <X11/extensions/Xrandr.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// RandR's view: the screen's size and the primary output's mode, after a fresh probe of the
// outputs or from the server's current state. (A probe between setting the mode and the run hides
// the fault: it brings the server's mode lists up to date.)
struct randr_view {
    int screen_w = -1, screen_h = -1, mode_w = -1, mode_h = -1;
    bool operator==(const randr_view &o) const {
        return screen_w == o.screen_w && screen_h == o.screen_h && mode_w == o.mode_w && mode_h == o.mode_h;
    }
};

std::ostream &operator<<(std::ostream &out, const randr_view &v) {
    return out << "screen " << v.screen_w << "x" << v.screen_h << ", mode " << v.mode_w << "x" << v.mode_h;
}

randr_view randr(const std::string &display, bool probe) {
    randr_view v;
    Display *d = XOpenDisplay(display.c_str());
    if (!d) return v;
    v.screen_w = DisplayWidth(d, 0), v.screen_h = DisplayHeight(d, 0);
    XRRScreenResources *res =
        probe ? XRRGetScreenResources(d, DefaultRootWindow(d)) : XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    for (int c = 0; res && c < res->ncrtc && v.mode_w < 0; ++c) {
        XRRCrtcInfo *info = XRRGetCrtcInfo(d, res, res->crtcs[c]);
        if (info && info->mode) v.mode_w = int(info->width), v.mode_h = int(info->height);
        if (info) XRRFreeCrtcInfo(info);
    }
    if (res) XRRFreeScreenResources(res);
    XCloseDisplay(d);
    return v;
}

// Runs xrandr on the display with the given arguments, as a user's display settings would.
process run_xrandr(const std::string &display, const std::vector<std::string> &args) {
    std::vector<std::string> argv = {"xrandr", "-display", display};
    argv.insert(argv.end(), args.begin(), args.end());
    process p = spawn(argv, {}, "xrandr");
    wait_for_exit(p, 20);
    end(p);
    return p;
}

struct desktop_case {
    const char *name;
    std::vector<std::string> xrandr;  // how the desktop's mode is set
    std::string program;
    int stop_signal;  // 0: Esc
};

const desktop_case kCases[] = {
    {"OutputModeZorviEsc", {"--output", "DUMMY0", "--mode", "800x600"}, "zorvi", 0},
    {"OutputModeQuelmoEsc", {"--output", "DUMMY0", "--mode", "800x600"}, "quelmo", 0},
    {"ScreenSizeZorviEsc", {"-s", "800x600"}, "zorvi", 0},
    {"ScreenSizeQuelmoEsc", {"-s", "800x600"}, "quelmo", 0},
    {"OutputModeZorviSigterm", {"--output", "DUMMY0", "--mode", "800x600"}, "zorvi", SIGTERM},
    {"ScreenSizeQuelmoSighup", {"-s", "800x600"}, "quelmo", SIGHUP},
};

void PrintTo(const desktop_case &c, std::ostream *out) { *out << c.name; }

class RandrDesktop : public ::testing::TestWithParam<desktop_case> {};

TEST_P(RandrDesktop, ComesBackAfterTheRun) {
    const desktop_case &c = GetParam();
    xserver x;
    START_OR_SKIP(x, xserver::dummy, XORG_CONFIG);
    const process set = run_xrandr(x.name, c.xrandr);
    ASSERT_TRUE(exited_with(set, 0)) << describe(set);
    const randr_view desktop = {800, 600, 800, 600};
    ASSERT_EQ(randr(x.name, false), desktop) << "xrandr did not set the desktop's mode";

    process p;
    {
        screen s(x.name);
        p = spawn({c.program == "quelmo" ? QUELMO_PATH : ZORVI_PATH}, viewer_env(x.name), c.program);
        ASSERT_TRUE(wait_for_model(s, p)) << describe(p);
        EXPECT_EQ(s.mode(), std::make_pair(640, 480));
        bool ended = false;
        if (c.stop_signal) {
            kill(p.pid, c.stop_signal);
            ended = wait_for_exit(p, 10);
        } else {
            ended = s.hold_escape_until_exit(p, 10);
        }
        end(p);
        ASSERT_TRUE(ended) << c.program << " did not end";
    }
    EXPECT_TRUE(exited_with(p, c.stop_signal ? 128 + c.stop_signal : 0)) << describe(p);
    EXPECT_EQ(slurp(p.out), "");
    EXPECT_EQ(slurp(p.err), "");
    // A new connection sees the screen as it is now.
    screen after(x.name);
    EXPECT_EQ(after.mode(), std::make_pair(800, 600)) << "XF86VidMode's current mode";
    EXPECT_EQ(randr(x.name, true), desktop);
}

INSTANTIATE_TEST_SUITE_P(Ways, RandrDesktop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<desktop_case> &i) { return std::string(i.param.name); });

// A mode made up through RandR (as a user's custom modeline is) that XF86VidMode does not list:
// nothing can switch VidMode back to it, and the program says so in one line of its own.
TEST(RandrCustomMode, ThatVidModeCannotReachIsReportedInOneLine) {
    xserver x;
    START_OR_SKIP(x, xserver::dummy, XORG_CONFIG);
    const std::vector<std::vector<std::string>> steps = {{"--newmode", "720x576_50", "32.67", "720", "744", "816",
                                                          "912", "576", "577", "580", "597", "-hsync", "+vsync"},
                                                         {"--addmode", "DUMMY0", "720x576_50"},
                                                         {"--output", "DUMMY0", "--mode", "720x576_50"}};
    for (const auto &step : steps) {
        const process set = run_xrandr(x.name, step);
        ASSERT_TRUE(exited_with(set, 0)) << describe(set);
    }
    process p;
    {
        screen s(x.name);
        p = spawn({ZORVI_PATH}, viewer_env(x.name), "zorvi");
        ASSERT_TRUE(wait_for_model(s, p)) << describe(p);
        const bool ended = s.hold_escape_until_exit(p, 10);
        end(p);
        ASSERT_TRUE(ended);
    }
    EXPECT_TRUE(exited_with(p, 1)) << describe(p);
    EXPECT_EQ(slurp(p.out), "");
    EXPECT_EQ(slurp(p.err), "zorvi: could not restore the desktop's display mode: the server has no 720x576 mode\n");
}

// ---- a Wayland session ----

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

// Weston on its headless backend with one output of the given size and Xwayland, in a runtime
// folder of its own (a fresh one per session, so that sessions side by side share no socket): the
// X display its Xwayland serves, which starts on the first X connection. Weston picks that
// display itself.
// The backend is named by its module's file: Weston 10 (Debian 12) knows no other name ("unknown
// backend \"headless\""), and Weston 14 (Debian 13) takes it beside the short one; both take
// --xwayland and log the display Xwayland listens on in the same words.
struct wayland_session {
    process proc;
    std::string display, failure;
    // Whether start() spends the server's first XTest event on a harmless one (wake_xtest), so
    // that the tests' presses all arrive; off only to watch what Xwayland does with that event.
    bool wakes_xtest = true;

    // Weston takes the first display number that has no lock file and whose abstract socket it
    // can bind; but Weston 10 (Debian 12), when the bind fails and its log line has changed errno
    // (as it does in a root without time zone data), takes the number all the same and its clients
    // reach the other server. A server in another root (a chroot shares the abstract sockets, not
    // /tmp) leaves no lock file here, and so neither does one that picked its number itself. So
    // every number held that way gets a lock file naming this process while Weston picks, and the
    // session checks that the display it picked is its own, trying again if not.
    bool start(int width, int height) {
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
    bool start_once(int width, int height) {
        std::string runtime = scratch() + "/wayland-XXXXXX";
        if (!mkdtemp(runtime.data())) {
            failure = "cannot make a runtime folder in " + scratch();
            return false;
        }
        const std::string log = runtime + "/weston.log";
        const std::string socket = "wayland-viewer-" + std::to_string(getpid());
        proc = spawn(
            {"weston", "--backend=headless-backend.so", "--xwayland", "--socket=" + socket,
             "--width=" + std::to_string(width), "--height=" + std::to_string(height), "--idle-time=0", "--log=" + log},
            {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}}, "weston");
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
                // Weston listens on the display's sockets itself until Xwayland starts, so they
                // must name it: a display that another server answers on is not this session's.
                const pid_t owner = server_pid(display);
                if (owner != proc.pid) {
                    failure = "weston said it listens on " + display + ", but process " + std::to_string(owner) +
                              " answers there: " + slurp(log);
                    return false;
                }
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
    void stop() {
        if (proc.pid > 0 && !proc.status) {
            kill(proc.pid, SIGTERM);
            if (!wait_for_exit(proc, 10)) end(proc);
        }
    }
    ~wayland_session() { stop(); }
};

// The frames presented so far, as the frame tap counts them in `path`.
uint64_t frames_in(const std::string &path) {
    uint64_t n = 0;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        if (std::fread(&n, sizeof n, 1, f) != 1) n = 0;
        std::fclose(f);
    }
    return n;
}

class WaylandSession : public ::testing::TestWithParam<std::string> {};

TEST_P(WaylandSession, RunsInXwaylandAndEndsWithEsc) {
    const std::string program = GetParam();
    wayland_session session;
    // The compositor's output is the size of the dummy server's desktop.
    const auto [w, h] = desktop_mode();
    START_OR_SKIP(session, w, h);
    const randr_view output = {w, h, w, h};
    ASSERT_EQ(randr(session.display, true), output);

    const std::string counter = scratch() + "/" + program + "-wayland.frames";
    std::map<std::string, std::string> env = viewer_env(session.display);
    env["LD_PRELOAD"] = FRAMETAP_PATH + (env.count("LD_PRELOAD") ? ":" + env["LD_PRELOAD"] : "");
    env["FRAMETAP_COUNTER"] = counter;
    process p = spawn({program == "quelmo" ? QUELMO_PATH : ZORVI_PATH}, env, program);
    const auto until = clock_type::now() + std::chrono::seconds(30);
    while (frames_in(counter) < 30 && clock_type::now() < until && !wait_for_exit(p, 0)) pause_ms(20);
    const uint64_t presented = frames_in(counter);
    {
        screen s(session.display);
        ASSERT_TRUE(s.hold_escape_until_exit(p, 10)) << "Esc did not end " << program;
    }
    end(p);
    EXPECT_GE(presented, 30u) << describe(p);
    EXPECT_TRUE(exited_with(p, 0)) << describe(p);
    EXPECT_EQ(slurp(p.out), "");
    EXPECT_EQ(slurp(p.err), "");
    EXPECT_EQ(randr(session.display, true), output) << "the compositor's output changed";
    EXPECT_EQ(screen(session.display).mode(), std::make_pair(w, h));
    std::printf("[ measured ] %s under Xwayland: %llu frames presented before Esc\n", program.c_str(),
                static_cast<unsigned long long>(presented));
}

INSTANTIATE_TEST_SUITE_P(Programs, WaylandSession, ::testing::Values("quelmo", "zorvi"));

// A client that takes the keyboard as the programs' full-screen mode does: an override-redirect
// window of 640x480, mapped, with the keyboard grabbed; it counts the Esc presses it is given.
struct grabbing_client {
    Display *d;
    Window w = 0;
    bool grabbed = false;
    explicit grabbing_client(const std::string &display) : d(XOpenDisplay(display.c_str())) {
        if (!d) return;
        XSetWindowAttributes a{};
        a.override_redirect = True;
        w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 640, 480, 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect, &a);
        XSelectInput(d, w, KeyPressMask | StructureNotifyMask);
        XMapRaised(d, w);
        XSync(d, False);
        // The grab needs the window viewable, which the map makes it once the server has done it.
        const auto until = clock_type::now() + std::chrono::seconds(5);
        while (!grabbed && clock_type::now() < until) {
            grabbed = XGrabKeyboard(d, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
            if (!grabbed) pause_ms(20);
        }
    }
    ~grabbing_client() {
        if (d) XCloseDisplay(d);
    }
    // Esc presses that arrive within `seconds`.
    int escapes(double seconds) {
        const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
        int n = 0;
        const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
        while (clock_type::now() < until) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                n += e.type == KeyPress && e.xkey.keycode == esc;
            }
            pause_ms(20);
        }
        return n;
    }
};

// Every XTest press the tests make in a Wayland session reaches the client holding the keyboard,
// the first one included; and, with the session's first event not spent (wakes_xtest off), what
// this Xwayland does with it: it is lost where Xwayland tries libei first, and every press after
// it arrives.
TEST(WaylandSessionKeys, EveryXTestPressReachesTheKeyboardGrab) {
    for (const bool wakes : {true, false}) {
        SCOPED_TRACE(wakes ? "session spending the first XTest event" : "session leaving it to the first press");
        wayland_session session;
        session.wakes_xtest = wakes;
        START_OR_SKIP(session, 1024, 768);
        grabbing_client client(session.display);
        ASSERT_TRUE(client.grabbed) << "cannot grab the keyboard in Xwayland";
        screen s(session.display);
        s.press_escape();
        const int first = client.escapes(1);
        s.press_escape();
        const int second = client.escapes(1);
        if (wakes) {
            EXPECT_EQ(first, 1) << "the first Esc press did not arrive";
        } else {
            std::printf("[ measured ] Xwayland's first XTest event when nothing spent it: %s\n",
                        first ? "arrived" : "lost");
        }
        EXPECT_EQ(second, 1) << "the second Esc press did not arrive";
    }
}

}  // namespace
