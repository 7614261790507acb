// The desktops users have: a desktop mode set through RandR, as display settings set it, comes
// back after a run of either program, ended by Esc or a stop signal.
#include "tests/e2e.h"  // before Xrandr.h: GoogleTest must come before Xlib's macros

#include <X11/extensions/Xrandr.h>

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
    std::vector<std::string> argv = {"xrandr", "-display", x.name};
    argv.insert(argv.end(), c.xrandr.begin(), c.xrandr.end());
    process set = spawn(argv, {}, "xrandr");
    ASSERT_TRUE(wait_for_exit(set, 20) && exited_with(set, 0)) << describe(set);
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

}  // namespace
