// A person's Esc in a Wayland session: the key comes from the compositor's own keyboard, not from
// XTest into Xwayland (which reaches X clients behind the compositor's back). Weston runs on its
// X11 backend in a window of an outer Xvfb, and the key is pressed on that outer server, as a
// keyboard's key reaches Weston. No X client has had the focus before the program starts, as when
// it is started from a menu or a Wayland terminal.
#include "tests/e2e.h"

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace e2e;

// Weston on the outer server `outer`, one output of the outer screen's size, with Xwayland: the X
// display Xwayland serves. Weston picks the display number itself; as in the desktop tests'
// session, every number whose abstract socket is bound gets a lock file while it picks, and the
// display it names must be its own.
struct nested_weston {
    process proc;
    std::string display, failure;

    bool start(const std::string &outer) {
        for (int attempt = 1; attempt <= 3; ++attempt) {
            std::vector<std::string> held;
            for (int n : abstract_displays())
                if (lock_display(std::to_string(n), getpid())) held.push_back(std::to_string(n));
            const bool started = start_once(outer);
            for (const std::string &n : held) unlock_display(n, getpid());
            if (started || display.empty()) return started;
            stop();
            display.clear();
        }
        return false;
    }
    bool start_once(const std::string &outer) {
        std::string runtime = scratch() + "/wayland-XXXXXX";
        if (!mkdtemp(runtime.data())) {
            failure = "cannot make a runtime folder in " + scratch();
            return false;
        }
        const std::string log = runtime + "/weston.log";
        const auto [w, h] = desktop_mode();
        // The pixman renderer: the outer server's pixels are then what Weston composed.
        proc = spawn({"weston", "--backend=x11-backend.so", "--use-pixman", "--xwayland",
                      "--socket=wayland-keys-" + std::to_string(getpid()), "--width=" + std::to_string(w),
                      "--height=" + std::to_string(h), "--idle-time=0", "--log=" + log},
                     {{"XDG_RUNTIME_DIR", runtime}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", outer}}, "weston");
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
                if (server_pid(display) != proc.pid) {
                    failure = "weston said it listens on " + display + ", but another process answers there";
                    return false;
                }
            }
            if (!display.empty())
                if (Display *d = XOpenDisplay(display.c_str())) {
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
    ~nested_weston() { stop(); }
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

// The outer screen's pixels in the clear colour (0, 0.5, 0), as a share of all: how much of
// Weston's output shows the picture.
double picture_share(Display *d) {
    const int w = DisplayWidth(d, 0), h = DisplayHeight(d, 0);
    XImage *img = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!img) return -1;
    long clear = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(img, x, y);
            const unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            clear += r < 16 && b < 16 && g > 112 && g < 144;
        }
    XDestroyImage(img);
    return double(clear) / (double(w) * h);
}

class WaylandKeyboard : public ::testing::TestWithParam<std::string> {};

TEST_P(WaylandKeyboard, APersonsEscEndsTheProgram) {
    const std::string program = GetParam();
    xserver outer;
    START_OR_SKIP(outer, xserver::xvfb);
    nested_weston weston;
    START_OR_SKIP(weston, outer.name);
    screen keyboard(outer.name);
    ASSERT_NE(keyboard.d, nullptr);

    const std::string counter = scratch() + "/" + program + "-keys.frames";
    std::map<std::string, std::string> env = viewer_env(weston.display);
    env["LD_PRELOAD"] = FRAMETAP_PATH + (env.count("LD_PRELOAD") ? ":" + env["LD_PRELOAD"] : "");
    env["FRAMETAP_COUNTER"] = counter;
    process p = spawn({program == "quelmo" ? QUELMO_PATH : ZORVI_PATH}, env, program);
    const auto until = clock_type::now() + std::chrono::seconds(30);
    while (frames_in(counter) < 30 && clock_type::now() < until && !wait_for_exit(p, 0)) pause_ms(20);
    ASSERT_GE(frames_in(counter), 30u) << describe(p);
    pause_ms(500);  // Weston composes the frames it was given
    // The picture fills the output but for Weston's panel and the model: the window that takes
    // the keyboard lies unseen under it, and the full-screen window keeps its size.
    const double shown = picture_share(keyboard.d);
    EXPECT_GT(shown, 0.85) << program << "'s picture does not fill Weston's output";

    // The outer server's keyboard goes to Weston's window, its only one, as a person's keyboard
    // goes to the compositor.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(keyboard.d, DefaultRootWindow(keyboard.d), &root, &parent, &children, &count);
    ASSERT_EQ(count, 1u) << "the outer server should hold Weston's window alone";
    XSetInputFocus(keyboard.d, children[0], RevertToParent, CurrentTime);
    XFree(children);
    XSync(keyboard.d, False);
    const bool ended = keyboard.hold_escape_until_exit(p, 10);
    end(p);
    ASSERT_TRUE(ended) << "a person's Esc did not end " << program;
    EXPECT_TRUE(exited_with(p, 0)) << describe(p);
    EXPECT_EQ(slurp(p.out), "");
    EXPECT_EQ(slurp(p.err), "");
    std::printf("[ measured ] %s on nested Weston: %.0f%% of the output in the clear colour\n", program.c_str(),
                100 * shown);
}

INSTANTIATE_TEST_SUITE_P(Programs, WaylandKeyboard, ::testing::Values("quelmo", "zorvi"));

}  // namespace
