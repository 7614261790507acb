// What the end-to-end tests share: starting a private server or skipping, a fixture on one dummy
// Xorg shared by a test suite, waiting for the viewer's first frame on the
// screen and for frames coming steadily, and pressing Esc then.
#pragma once

// GoogleTest before Xlib (in harness/x_client.h), whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/display.h"
#include "harness/process.h"
#include "harness/wayland_session.h"
#include "harness/x_client.h"
#include "harness/xorg_config.h"
#include "harness/xserver.h"
#include "scene/scene.h"

namespace e2e {

// Starts a private server or session with `args`: true when it runs. One the test cannot start is
// a failure for root (CI), a skip for a plain user; the test returns then. The failure is fatal,
// as the skip is, so that a fixture's SetUp that returns on it does not run the test's body.
template <typename Server, typename... Args>
bool start_or_skip(Server &server, const Args &...args) {
    if (server.start(args...)) return true;
    if (geteuid() == 0)
        [&] { FAIL() << server.failure; }();
    else
        [&] { GTEST_SKIP() << "cannot start a private X server as this user: " << server.failure; }();
    return false;
}

// Tests on one Xorg with the dummy driver, started by the suite's first test and stopped after
// its last, and found in its own desktop mode before each test; start() runs a program there.
class OnDummyXorg : public ::testing::Test {
  protected:
    static inline std::unique_ptr<xharness::xserver> server;
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server) {
            auto started = std::make_unique<xharness::xserver>();
            if (!start_or_skip(*started, xharness::xserver::dummy)) return;
            server = std::move(started);
        }
        view = std::make_unique<xharness::x_client>(server->name);
        ASSERT_NE(view->d, nullptr);
        ASSERT_EQ(view->mode(), xharness::desktop_mode()) << "the desktop is not in its own mode";
    }
    // Starts the program at `path` on the server, behind `wrap` (a tracer) if given.
    xharness::process start(const std::string &path, const std::vector<std::string> &wrap = {}) const {
        std::vector<std::string> argv = wrap;
        argv.push_back(path);
        return xharness::spawn(argv, xharness::viewer_env(server->name), path.substr(path.rfind('/') + 1));
    }
    // The program at `path` must show a frame with the model in it at 640x480 within `seconds`,
    // end with status 0 and no output on Esc once its frames come steadily, and leave the desktop
    // in its own mode.
    void expect_run_ends_with_escape(const std::string &path, double seconds = 20);  // defined below
    std::unique_ptr<xharness::x_client> view;
};

constexpr uint32_t kBackground = scene::background;
// The video mode the viewer runs in.
const std::pair<int, int> kViewerMode = {scene::width, scene::height};

inline int model_pixels(const std::vector<uint32_t> &px) {
    int n = 0;
    for (uint32_t p : px) n += p != kBackground;
    return n;
}

// A presented frame: mostly the clear colour, with the model in it. (Before the first frame the
// window is black.)
inline bool shows_a_frame(const std::vector<uint32_t> &px) {
    const int model = model_pixels(px);
    return px.size() == size_t(scene::width) * scene::height && model > 200 && model < scene::width * scene::height / 2;
}

// Waits until the program has presented a frame with the model in it.
inline bool wait_for_model(const xharness::x_client &s, xharness::process &p, double seconds = 20) {
    bool ended = false;
    const bool shown = xharness::wait_until(seconds, 50, [&] {
        ended = xharness::wait_for_exit(p, 0);
        return ended || (s.mode() == kViewerMode && shows_a_frame(s.grab()));
    });
    return shown && !ended;
}

// Waits until the screen has shown `changes` more pictures after the one it shows now (each frame
// turns the model, so each presented frame changes it): the program has presented that many more
// frames, or half as many if a grab caught a frame half copied. False if the program ended or the
// time ran out first.
inline bool wait_for_frames(const xharness::x_client &s, xharness::process &p, int changes, double seconds = 40) {
    std::vector<uint32_t> shown = s.grab();
    xharness::wait_until(seconds, 10, [&] {
        if (changes == 0 || xharness::wait_for_exit(p, 0)) return true;
        std::vector<uint32_t> now = s.grab();
        if (now != shown) --changes, shown = std::move(now);
        return changes == 0;
    });
    return changes == 0;
}

// Ends the program with Esc (held 100 ms) once its frames come steadily: "" when it ended within
// 10 s, or what went wrong; a program still running is killed. It reads the key once a frame, so a
// press shorter than a frame can fall between two reads, and the first frames of a run can take
// longer than that (Mesa compiles its shaders then, slowly on a busy machine): four more pictures
// after the one on the screen are waited for first.
inline std::string end_with_escape(const xharness::x_client &s, xharness::process &p) {
    std::string why;
    if (!wait_for_frames(s, p, 4)) {
        why = "its frames did not come steadily: " + xharness::describe(p);
    } else {
        s.press_escape();
        if (!xharness::wait_for_exit(p, 10)) why = "Esc did not end it";
    }
    xharness::kill_and_reap(p);
    return why;
}

inline void OnDummyXorg::expect_run_ends_with_escape(const std::string &path, double seconds) {
    SCOPED_TRACE(path);
    xharness::process p = start(path);
    ASSERT_TRUE(wait_for_model(*view, p, seconds)) << xharness::describe(p);
    EXPECT_EQ(view->mode(), kViewerMode);
    ASSERT_EQ(end_with_escape(*view, p), "") << path;
    EXPECT_TRUE(xharness::exited_with(p, 0)) << xharness::describe(p);
    EXPECT_EQ(view->mode(), xharness::desktop_mode()) << path << " did not give the desktop's mode back";
    EXPECT_EQ(p.output(), "");
    EXPECT_EQ(p.errors(), "");
}

}  // namespace e2e
