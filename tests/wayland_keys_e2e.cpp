// A person's Esc in a Wayland session: the key comes from the compositor's own keyboard, not from
// XTest into Xwayland (which reaches X clients behind the compositor's back). Weston runs on its
// X11 backend in a window of an outer Xvfb, and the key is pressed on that outer server, as a
// keyboard's key reaches Weston. No X client in Xwayland has had the focus before the program
// starts, as when it is started from a menu or a Wayland terminal.
#include "tests/e2e.h"  // before Xutil.h: GoogleTest must come before Xlib's macros

#include <X11/Xutil.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/programs.h"
#include "tests/measured.h"

namespace {

using namespace e2e;
using namespace xharness;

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

// Waits up to `seconds` for Weston to activate the program's small window (1 x 1) on `display`: its
// X window manager then gives that window the X focus, and from then on the compositor's keyboard
// goes to Xwayland. A key pressed before it is the compositor's alone, so a loaded machine, which
// starts the program slowly, must not turn the test into a race with its start-up.
bool program_window_focused(const std::string &display, double seconds) {
    Display *d = XOpenDisplay(display.c_str());
    if (!d) return false;
    const bool focused = wait_until(seconds, 50, [&] {
        Window focus = 0, root = 0;
        int revert = 0, x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus != None && focus != PointerRoot &&
               XGetGeometry(d, focus, &root, &x, &y, &w, &h, &border, &depth) && w == 1 && h == 1;
    });
    XCloseDisplay(d);
    return focused;
}

// Waits up to `seconds` for Weston's output, on the outer screen, to show the picture over more
// than `share` of it: Weston composes a frame once Xwayland has handed it over and its repaint
// comes round, which a loaded machine delays. The share last seen.
double wait_for_picture(Display *d, double share, double seconds) {
    double shown = 0;
    wait_until(seconds, 50, [&] { return (shown = picture_share(d)) > share; });
    return shown;
}

// The major version of the Weston installed ("weston 10.0.1" says 10), or 0 if it says none.
int weston_major() {
    const process v = run({"weston", "--version"}, 10);
    std::smatch m;
    const std::string text = v.output() + v.errors();
    return std::regex_search(text, m, std::regex("weston ([0-9]+)")) ? std::stoi(m[1]) : 0;
}

class WaylandKeyboard : public ::testing::TestWithParam<std::string> {};

// The outer server's keyboard goes to Weston's window from before the program starts (the
// session gives it the focus), as a person's keyboard goes to the compositor; the program must
// show its picture and end on Esc pressed and let go there, pressed again while it runs as a
// person whose press went nowhere would. Without the small window no press ever arrives.
TEST_P(WaylandKeyboard, APersonsEscEndsTheProgram) {
    const std::string program = GetParam();
    xserver outer;
    if (!start_or_skip(outer, xserver::xvfb)) return;
    wayland_session weston;
    weston.outer = outer.name;
    const auto [w, h] = desktop_mode();
    if (!start_or_skip(weston, w, h)) return;
    x_client keyboard(outer.name);
    ASSERT_NE(keyboard.d, nullptr);

    const std::string counter = scratch() + "/" + program + "-keys.frames";
    process p = start_counted(program, weston.display, counter);
    ASSERT_GE(tapped_frames(counter), 30u) << describe(p);
    // The picture fills the output but for Weston's panel and the model: the window that takes
    // the keyboard lies unseen under it, and the full-screen window keeps its size.
    const double shown = wait_for_picture(keyboard.d, 0.85, 20);
    EXPECT_GT(shown, 0.85) << program << "'s picture does not fill Weston's output";

    Window focus = 0;
    int revert = 0;
    XGetInputFocus(keyboard.d, &focus, &revert);
    EXPECT_EQ(focus, weston.outer_window) << "the outer server's keyboard focus left Weston's window";
    EXPECT_TRUE(program_window_focused(weston.display, 10)) << "Weston did not activate " << program << "'s window";
    int presses = 0;
    const bool ended = wait_until(10, 0, [&] {
        keyboard.press_escape();
        ++presses;
        return wait_for_exit(p, 0.5);
    });
    ASSERT_TRUE(ended) << "a person's Esc did not end " << program << " in " << presses << " presses";
    EXPECT_TRUE(exited_with(p, 0)) << describe(p);
    EXPECT_EQ(p.output(), "");
    EXPECT_EQ(p.errors(), "");
    const int weston_version = weston_major();
    record_measured(text_of("%s on nested Weston %d: %.0f%% of the output in the clear colour; ended by press %d",
                            program.c_str(), weston_version, 100 * shown, presses),
                    {{program + "_picture_share", shown},
                     {program + "_ending_press", double(presses)},
                     {"weston_major", double(weston_version)}});
}

INSTANTIATE_TEST_SUITE_P(Programs, WaylandKeyboard, ::testing::Values("quelmo", "zorvi"));

}  // namespace
