/*
 * Drives a server through one Xlib connection that the constructor opens and the destructor
 * closes: mode() and grab() wait for its reply, while the key methods queue XTest events and must
 * flush them.
 */
#include "harness/x_client.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/xf86vmode.h>
#include <X11/keysym.h>

#include "scene/scene.h"

namespace xharness {

// d stays null when the connection fails, so test it before calling the other methods.
x_client::x_client(const std::string &name) : d(XOpenDisplay(name.c_str())) {}

x_client::~x_client() {
    if (d) XCloseDisplay(d);
}

std::pair<int, int> x_client::mode() const {
    int clock = 0;
    XF86VidModeModeLine line{};
    if (!XF86VidModeGetModeLine(d, DefaultScreen(d), &clock, &line)) return {-1, -1};
    if (line.privsize > 0) XFree(line.c_private);
    return {line.hdisplay, line.vdisplay};
}

std::vector<uint32_t> x_client::grab() const {
    std::vector<uint32_t> px;
    XImage *img = XGetImage(d, DefaultRootWindow(d), 0, 0, scene::width, scene::height, AllPlanes, ZPixmap);
    if (!img) return px;
    px.reserve(size_t(scene::width) * scene::height);
    for (int y = 0; y < scene::height; ++y)
        for (int x = 0; x < scene::width; ++x) px.push_back(static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF);
    XDestroyImage(img);
    return px;
}

void x_client::press_escape() const {
    const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, esc, True, CurrentTime);
    // Without the flush the press could sit in Xlib's buffer through the pause.
    XFlush(d);
    pause_ms(100);
    XTestFakeKeyEvent(d, esc, False, CurrentTime);
    XFlush(d);
}

bool x_client::hold_escape_until_exit(process &p, double seconds) const {
    const KeyCode esc = XKeysymToKeycode(d, XK_Escape);
    XTestFakeKeyEvent(d, esc, True, CurrentTime);
    XFlush(d);
    const bool ended = wait_for_exit(p, seconds);
    // Also reached after a timeout, so that Esc does not stay down on the server.
    XTestFakeKeyEvent(d, esc, False, CurrentTime);
    XFlush(d);
    return ended;
}

}  // namespace xharness
