// The Weston session with Xwayland that the Wayland tests run the programs in.
#pragma once

#include <string>

#include "harness/process.h"

namespace xharness {

// Weston with one output of the given size and Xwayland, on its headless backend or nested in an
// outer X server (`outer`), in a runtime
// folder of its own (a fresh one per session, so that sessions side by side share no socket):
// `display` is the X display its Xwayland serves, which starts on the first X connection. Weston
// picks that display itself, and the session checks that the display answers as Weston's.
struct wayland_session {
    process proc;
    std::string display, failure;
    // Whether start() spends the server's first XTest event on a harmless one, so that the tests'
    // presses all arrive (see wayland_session.cpp); off only to watch what Xwayland does with that event.
    bool wakes_xtest = true;
    // Empty: Weston on its headless backend. An X display: Weston on its X11 backend in a window
    // there, drawn with pixman, so that the outer server's keyboard reaches Weston as a person's
    // keyboard does and its screen shows what Weston composed.
    std::string outer;
    // On the outer server, Weston's window: it has the keyboard focus from before Xwayland starts
    // until the session ends, as a compositor on a person's screen has the keyboard.
    unsigned long outer_window = 0;

    wayland_session() = default;
    wayland_session(const wayland_session &) = delete;
    wayland_session &operator=(const wayland_session &) = delete;
    ~wayland_session();

    bool start(int width, int height);
    void stop();

  private:
    bool start_once(int width, int height);
};

}  // namespace xharness
