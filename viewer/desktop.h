// Brings the desktop's display mode back after a full-screen run on X, where the libraries' own
// restore cannot. They switch modes through XF86VidMode and, at exit, back to the mode VidMode
// called current at the start. When the desktop's mode was set through RandR (as desktop display
// settings do), VidMode's current mode is stale: the switch back is refused (an X error) or lands
// on the wrong mode, and the screen stays at 640x480. So the program remembers the mode RandR
// shows before the switch, read from the server's current state with no output probe (a probe
// reads every monitor's EDID), and after the libraries' restore it switches VidMode to that mode
// where the screen is elsewhere. (RandR's own configuration is not touched by these switches; it
// is checked, not set.)
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/xf86vmode.h>

#include <string>
#include <vector>

namespace desktop {

// The desktop as RandR showed it: the screen, and the CRTC that drives the primary output (or
// the first one lit), whose mode is the one VidMode switches.
struct state {
    bool known = false;
    int screen_w = 0, screen_h = 0;
    RRCrtc crtc = 0;
    RRMode mode = 0;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
    unsigned width = 0, height = 0;  // of the mode
    unsigned long dot_clock = 0;     // Hz
};

inline state current(Display *d) {
    state s;
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base)) return s;
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(d, root);
    if (!res) return s;
    const RROutput primary = XRRGetOutputPrimary(d, root);
    for (int c = 0; c < res->ncrtc && !s.known; ++c) {
        XRRCrtcInfo *info = XRRGetCrtcInfo(d, res, res->crtcs[c]);
        if (!info) continue;
        bool drives_primary = false;
        for (int o = 0; o < info->noutput; ++o) drives_primary |= info->outputs[o] == primary;
        // The primary output's CRTC; without a primary output, the first one lit.
        if (info->mode != 0 && (drives_primary || primary == 0)) {
            s.known = true;
            s.crtc = res->crtcs[c];
            s.mode = info->mode;
            s.x = info->x, s.y = info->y;
            s.rotation = info->rotation;
            s.outputs.assign(info->outputs, info->outputs + info->noutput);
            for (int m = 0; m < res->nmode; ++m)
                if (res->modes[m].id == info->mode) {
                    s.width = res->modes[m].width, s.height = res->modes[m].height;
                    s.dot_clock = res->modes[m].dotClock;
                }
        }
        XRRFreeCrtcInfo(info);
    }
    XRRFreeScreenResources(res);
    s.screen_w = DisplayWidth(d, screen), s.screen_h = DisplayHeight(d, screen);
    return s;
}

inline bool same(const state &a, const state &b) {
    return a.screen_w == b.screen_w && a.screen_h == b.screen_h && a.crtc == b.crtc && a.mode == b.mode && a.x == b.x &&
           a.y == b.y && a.rotation == b.rotation && a.outputs == b.outputs;
}

// The first X error met in the tear-down, as text; empty if none.
inline std::string &first_error() {
    static std::string text;
    return text;
}

inline XErrorHandler &handler_before() {
    static XErrorHandler h = nullptr;
    return h;
}

inline bool &tearing_down() {
    static bool yes = false;
    return yes;
}

// Until the tear-down, X errors go where they went before (Xlib's report and exit); during it,
// the first is noted for restore() and the rest of the tear-down goes on.
inline int on_error(Display *d, XErrorEvent *e) {
    if (!tearing_down() && handler_before()) return handler_before()(d, e);
    if (first_error().empty()) {
        char text[160] = "";
        XGetErrorText(d, e->error_code, text, sizeof text);
        first_error() = std::string(text) + " (request " + std::to_string(int(e->request_code)) + "." +
                        std::to_string(int(e->minor_code)) + ")";
    }
    return 0;
}

// Called before the full-screen mode is set: AllegroGL saves the handler it finds then and puts
// it back in its tear-down, just before it switches the mode back.
inline void watch_errors() { handler_before() = XSetErrorHandler(on_error); }

// Called when leaving main, before the libraries tear down: from now on errors are noted.
inline void catch_errors() {
    tearing_down() = true;
    XSetErrorHandler(on_error);
}

// Puts the desktop back as `was` showed it: VidMode switched to the mode of that size (the one
// with the same dot clock, if there is one) where it is elsewhere. Then checks that VidMode and
// RandR both show the desktop as it was: empty when they do; otherwise why not.
inline std::string restore(Display *d, const state &was) {
    int event_base = 0, error_base = 0;
    if (!was.known || was.width == 0 || !XF86VidModeQueryExtension(d, &event_base, &error_base)) return "";
    const int screen = DefaultScreen(d);
    const std::string size = std::to_string(was.width) + "x" + std::to_string(was.height);
    auto vidmode_size = [&](unsigned &w, unsigned &h) {
        int clock = 0;
        XF86VidModeModeLine line{};
        if (!XF86VidModeGetModeLine(d, screen, &clock, &line)) return false;
        if (line.privsize > 0) XFree(line.c_private);
        w = line.hdisplay, h = line.vdisplay;
        return true;
    };
    unsigned w = 0, h = 0;
    if (!vidmode_size(w, h)) return "cannot read the current video mode";
    if (w != was.width || h != was.height) {
        int count = 0;
        XF86VidModeModeInfo **modes = nullptr;
        if (!XF86VidModeGetAllModeLines(d, screen, &count, &modes)) return "cannot list the video modes";
        XF86VidModeModeInfo *pick = nullptr;
        for (int k = 0; k < count; ++k)
            if (modes[k]->hdisplay == was.width && modes[k]->vdisplay == was.height &&
                (!pick || (modes[k]->dotclock == was.dot_clock / 1000 && pick->dotclock != was.dot_clock / 1000)))
                pick = modes[k];
        if (pick) {
            XF86VidModeSwitchToMode(d, screen, pick);
            XF86VidModeSetViewPort(d, screen, 0, 0);
        }
        XFree(modes);
        XSync(d, False);
        if (!pick) return "the server has no " + size + " mode";
        if (!vidmode_size(w, h)) return "cannot read the current video mode";
    }
    if (w != was.width || h != was.height) {
        const std::string error = first_error().empty() ? "" : " (X error: " + first_error() + ")";
        return "the screen is at " + std::to_string(w) + "x" + std::to_string(h) + ", not " + size + error;
    }
    if (!same(current(d), was)) return "RandR's configuration is not the one it was";
    return "";
}

}  // namespace desktop
