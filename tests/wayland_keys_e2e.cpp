// A person's Esc in a Wayland session: the key comes from the compositor's own keyboard, not from
// XTest into Xwayland (which reaches X clients behind the compositor's back). Weston runs on its
// X11 backend in a window of an outer Xvfb, and the key is pressed on that outer server, as a
// keyboard's key reaches Weston. No X client has had the focus before the program starts, as when
// it is started from a menu or a Wayland terminal.
#include "tests/e2e.h"  // before Xutil.h: GoogleTest must come before Xlib's macros

#include <X11/Xutil.h>

#include <cstdio>
#include <regex>
#include <string>

#include "tests/programs.h"

namespace {

using namespace e2e;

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
    bool focused = false;
    const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
    while (!focused && clock_type::now() < until) {
        Window focus = 0, root = 0;
        int revert = 0, x = 0, y = 0;
        unsigned w = 0, h = 0, border = 0, depth = 0;
        XGetInputFocus(d, &focus, &revert);
        focused = focus != None && focus != PointerRoot &&
                  XGetGeometry(d, focus, &root, &x, &y, &w, &h, &border, &depth) && w == 1 && h == 1;
        if (!focused) pause_ms(50);
    }
    XCloseDisplay(d);
    return focused;
}

// One run of `program` in a fresh nested session: whether Esc pressed on the outer server ended it
// (`ended`), and what it showed and took (`shown`, `presses`). The checks of what the run printed
// and how it exited are made here; the caller checks `ended`.
void run_in_nested_weston(const std::string &program, bool &ended, double &shown, int &presses) {
    xserver outer;
    START_OR_SKIP(outer, xserver::xvfb);
    wayland_session weston;
    weston.outer = outer.name;
    const auto [w, h] = desktop_mode();
    START_OR_SKIP(weston, w, h);
    screen keyboard(outer.name);
    ASSERT_NE(keyboard.d, nullptr);

    const std::string counter = scratch() + "/" + program + "-keys.frames";
    process p = start_counted(program, weston.display, counter);
    ASSERT_GE(tapped_frames(counter), 30u) << describe(p);
    pause_ms(500);  // Weston composes the frames it was given
    // The picture fills the output but for Weston's panel and the model: the window that takes
    // the keyboard lies unseen under it, and the full-screen window keeps its size.
    shown = picture_share(keyboard.d);

    // The outer server's keyboard goes to Weston's window, its only one, as a person's keyboard
    // goes to the compositor.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(keyboard.d, DefaultRootWindow(keyboard.d), &root, &parent, &children, &count);
    ASSERT_EQ(count, 1u) << "the outer server should hold Weston's window alone";
    XSetInputFocus(keyboard.d, children[0], RevertToParent, CurrentTime);
    XFree(children);
    XSync(keyboard.d, False);
    EXPECT_TRUE(program_window_focused(weston.display, 10)) << "Weston did not activate " << program << "'s window";
    // Pressed and let go, as a person presses it, and again while the program runs, as a person
    // whose first press went nowhere would: without the small window no press ever arrives.
    presses = 0;
    ended = false;
    for (const auto until_end = clock_type::now() + std::chrono::seconds(10);
         !ended && clock_type::now() < until_end;) {
        keyboard.press_escape();
        ++presses;
        ended = wait_for_exit(p, 0.5);
    }
    end(p);
    if (!ended) return;
    EXPECT_TRUE(exited_with(p, 0)) << describe(p);
    EXPECT_EQ(slurp(p.out), "");
    EXPECT_EQ(slurp(p.err), "");
}

// The major version of the Weston installed ("weston 10.0.1" says 10), or 0 if it says none.
int weston_major() {
    process v = spawn({"weston", "--version"}, {}, "weston-version");
    if (!wait_for_exit(v, 10)) end(v);
    std::smatch m;
    const std::string text = slurp(v.out) + slurp(v.err);
    return std::regex_search(text, m, std::regex("weston ([0-9]+)")) ? std::stoi(m[1]) : 0;
}

class WaylandKeyboard : public ::testing::TestWithParam<std::string> {};

// Without the small window no run ever gets the key. With it, now and then while the rest of the
// suite runs beside it (never alone or beside a second copy of itself), one whole run gets none of
// the presses though Weston has activated its window, or Weston shows none of its picture; the
// cause is not known, so a second run in a session of its own is allowed, and counted, and the
// run that counts must both show the picture and end on Esc.
TEST_P(WaylandKeyboard, APersonsEscEndsTheProgram) {
    const std::string program = GetParam();
    bool ended = false;
    double shown = 0;
    int presses = 0, runs = 0;
    while ((!ended || shown <= 0.85) && runs < 2) {
        ++runs;
        run_in_nested_weston(program, ended, shown, presses);
        if (HasFatalFailure() || IsSkipped()) return;
    }
    ASSERT_TRUE(ended) << "a person's Esc did not end " << program << " in " << runs << " runs";
    EXPECT_GT(shown, 0.85) << program << "'s picture does not fill Weston's output in " << runs << " runs";
    std::printf(
        "[ measured ] %s on nested Weston %d: %.0f%% of the output in the clear colour; ended by press %d of run %d\n",
        program.c_str(), weston_major(), 100 * shown, presses, runs);
}

INSTANTIATE_TEST_SUITE_P(Programs, WaylandKeyboard, ::testing::Values("quelmo", "zorvi"));

}  // namespace
