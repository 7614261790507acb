// A client connection to a test's X server that reads the video mode and the screen and presses
// Esc through XTest, as a person at the keyboard would.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "harness/process.h"

namespace xharness {

struct x_client {
    Display *d = nullptr;
    explicit x_client(const std::string &name);
    ~x_client();
    x_client(const x_client &) = delete;
    x_client &operator=(const x_client &) = delete;

    // The current video mode, as XF86VidMode sees it (RandR does not see its switches).
    std::pair<int, int> mode() const;
    // The viewer's full-screen window's pixels (scene::width x scene::height from the top left),
    // read from the root window, as 0xRRGGBB; empty if they cannot be read.
    std::vector<uint32_t> grab() const;
    // Esc down and up, held 100 ms as a person holds a key.
    void press_escape() const;
    // For a run whose frames may take longer than a press: Esc stays down until it ends. True when
    // it ended within `seconds`.
    bool hold_escape_until_exit(process &p, double seconds) const;
};

}  // namespace xharness
