// The desktops users have: a desktop mode set through RandR, as display settings set it, comes
// back after a run of either program, ended by Esc or a stop signal; and a Wayland session, where
// the programs run in Xwayland.
#include "tests/e2e.h"  // before Xrandr.h: GoogleTest must come before Xlib's macros

#include <X11/extensions/Xrandr.h>

#include <signal.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/programs.h"
#include "tests/measured.h"
#include "viewer/keyboard.h"

namespace {

using namespace e2e;
using namespace xharness;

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
    return run(argv, 20);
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
    if (!start_or_skip(x, xserver::dummy)) return;
    const process set = run_xrandr(x.name, c.xrandr);
    ASSERT_TRUE(exited_with(set, 0)) << describe(set);
    const randr_view desktop = {800, 600, 800, 600};
    ASSERT_EQ(randr(x.name, false), desktop) << "xrandr did not set the desktop's mode";

    process p;
    {
        x_client s(x.name);
        p = spawn({program_path(c.program)}, viewer_env(x.name), c.program);
        ASSERT_TRUE(wait_for_model(s, p)) << describe(p);
        EXPECT_EQ(s.mode(), kViewerMode);
        bool ended = false;
        if (c.stop_signal) {
            kill(p.pid, c.stop_signal);
            ended = wait_for_exit(p, 10);
        } else {
            ended = s.hold_escape_until_exit(p, 10);
        }
        ASSERT_TRUE(ended) << c.program << " did not end";
    }
    EXPECT_TRUE(exited_with(p, c.stop_signal ? 128 + c.stop_signal : 0)) << describe(p);
    EXPECT_EQ(p.output(), "");
    EXPECT_EQ(p.errors(), "");
    // A new connection sees the screen as it is now.
    x_client after(x.name);
    EXPECT_EQ(after.mode(), std::make_pair(800, 600)) << "XF86VidMode's current mode";
    EXPECT_EQ(randr(x.name, true), desktop);
}

INSTANTIATE_TEST_SUITE_P(Ways, RandrDesktop, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<desktop_case> &i) { return std::string(i.param.name); });

// A mode made up through RandR (as a user's custom modeline is) that XF86VidMode does not list:
// nothing can switch VidMode back to it, and the program says so in one line of its own.
TEST(RandrCustomMode, ThatVidModeCannotReachIsReportedInOneLine) {
    xserver x;
    if (!start_or_skip(x, xserver::dummy)) return;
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
        x_client s(x.name);
        p = spawn({program_path("zorvi")}, viewer_env(x.name), "zorvi");
        ASSERT_TRUE(wait_for_model(s, p)) << describe(p);
        ASSERT_TRUE(s.hold_escape_until_exit(p, 10));
    }
    EXPECT_TRUE(exited_with(p, 1)) << describe(p);
    EXPECT_EQ(p.output(), "");
    EXPECT_EQ(p.errors(), "zorvi: could not restore the desktop's display mode: the server has no 720x576 mode\n");
}

// ---- a Wayland session ----

class WaylandSession : public ::testing::TestWithParam<std::string> {};

TEST_P(WaylandSession, RunsInXwaylandAndEndsWithEsc) {
    const std::string program = GetParam();
    wayland_session session;
    // The compositor's output is the size of the dummy server's desktop.
    const auto [w, h] = desktop_mode();
    if (!start_or_skip(session, w, h)) return;
    const randr_view output = {w, h, w, h};
    ASSERT_EQ(randr(session.display, true), output);

    const std::string counter = scratch() + "/" + program + "-wayland.frames";
    process p = start_counted(program, session.display, counter);
    const uint64_t presented = tapped_frames(counter);
    {
        x_client s(session.display);
        ASSERT_TRUE(s.hold_escape_until_exit(p, 10)) << "Esc did not end " << program;
    }
    EXPECT_GE(presented, 30u) << describe(p);
    EXPECT_TRUE(exited_with(p, 0)) << describe(p);
    EXPECT_EQ(p.output(), "");
    EXPECT_EQ(p.errors(), "");
    EXPECT_EQ(randr(session.display, true), output) << "the compositor's output changed";
    EXPECT_EQ(x_client(session.display).mode(), std::make_pair(w, h));
    record_measured(text_of("%s under Xwayland: %llu frames presented before Esc", program.c_str(),
                            static_cast<unsigned long long>(presented)),
                    {{program + "_xwayland_frames_before_esc", double(presented)}});
}

INSTANTIATE_TEST_SUITE_P(Programs, WaylandSession, ::testing::Values("quelmo", "zorvi"));

// The programs know Xwayland, where they need a window the compositor activates to get a
// person's keys, from a plain X server, where they make none: Xwayland as Weston runs it on each
// of its backends (whose outputs it names differently, as newer versions take the compositor's
// names), and Xvfb.
TEST(Xwayland, IsToldFromPlainX) {
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "Weston nested in Xvfb" : "Weston on its headless backend");
        xserver outer;
        wayland_session session;
        if (nested) {
            if (!start_or_skip(outer, xserver::xvfb)) return;
            session.outer = outer.name;
        }
        if (!start_or_skip(session, 1024, 768)) return;
        x_client xwayland(session.display);
        ASSERT_NE(xwayland.d, nullptr);
        EXPECT_TRUE(keyboard::under_xwayland(xwayland.d));
        if (!nested) continue;
        x_client plain(outer.name);
        ASSERT_NE(plain.d, nullptr);
        EXPECT_FALSE(keyboard::under_xwayland(plain.d)) << "Xvfb taken for Xwayland";
    }
}

}  // namespace
