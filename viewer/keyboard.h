// Gets a person's keys to the full-screen window when the X server is Xwayland.
//
// There the compositor, not the X server, decides whether keys reach X at all: it gives its
// keyboard to Xwayland only while one of Xwayland's windows is the active one, and only windows
// its X window manager manages can become active. The full-screen window the libraries make is
// override-redirect, which no window manager manages (Weston's also undoes the focus changes X
// clients make), so the program's keyboard grab holds nothing: started from a menu or a Wayland
// terminal, where no X window had the focus before, Esc never arrives. So the program maps a
// managed window of its own, the smallest there is: the compositor activates it and gives
// Xwayland the keyboard, and the grab the libraries hold brings every key to the full-screen
// window. The window lies unseen under the picture (override-redirect windows are stacked above
// managed ones). On any other X server nothing is made, and nothing changes.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <string>

namespace keyboard {

// Xwayland is known by an extension of its own, XWAYLAND, in the versions that have it (24.1 on
// Debian 13 and unstable), and by the names of its RandR outputs, XWAYLAND0, XWAYLAND1, ..., in
// those that have none (22.1 on Debian 12). The newer ones give their outputs the compositor's
// names instead ("screen0" on Weston's X11 backend), so the names alone miss them.
inline bool under_xwayland(Display *d) {
    int opcode = 0, first_event = 0, first_error = 0;
    if (XQueryExtension(d, "XWAYLAND", &opcode, &first_event, &first_error)) return true;
    int event_base = 0, error_base = 0;
    if (!XRRQueryExtension(d, &event_base, &error_base)) return false;
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    if (!res) return false;
    bool xwayland = false;
    for (int o = 0; o < res->noutput && !xwayland; ++o) {
        XRROutputInfo *info = XRRGetOutputInfo(d, res, res->outputs[o]);
        if (!info) continue;
        xwayland = std::string(info->name, static_cast<size_t>(info->nameLen)).rfind("XWAYLAND", 0) == 0;
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(res);
    return xwayland;
}

// Under Xwayland, maps the managed window that the compositor activates, named as the program, on
// `d` (a connection that stays open for the whole run: the window goes with it); elsewhere does
// nothing. Returns the window, or 0 if none was made.
inline Window ask_for_keys(Display *d, const char *name) {
    if (!d || !under_xwayland(d)) return 0;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XStoreName(d, w, name);
    XWMHints hints{};
    hints.flags = InputHint | StateHint;
    hints.input = True;  // the window manager gives it the focus, and the compositor its keyboard
    hints.initial_state = NormalState;
    XSetWMHints(d, w, &hints);
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

}  // namespace keyboard
