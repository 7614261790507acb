// What the end-to-end tests share: their scratch folder, starting a private server or skipping, a
// fixture on one dummy Xorg shared by a test suite, waiting for the viewer's first frame on the
// screen and for frames coming steadily, and pressing Esc then.
#pragma once

// GoogleTest before Xlib (in harness/screen.h), whose None and Bool macros would break it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "harness/process.h"
#include "harness/screen.h"
#include "harness/xserver.h"
#include "scene/scene.h"

namespace e2e {

using namespace xharness;

// The test program's scratch folder goes once every test in it has passed; after a failure it is
// kept, with the servers' logs and the programs' output in it, and the last line says where.
class ScratchFolder : public ::testing::Environment {
  public:
    void TearDown() override {
        if (!has_scratch()) return;
        if (::testing::UnitTest::GetInstance()->Passed()) {
            remove_scratch();
        } else {
            std::printf("scratch folder kept for a look at the failure: %s\n", scratch().c_str());
            std::fflush(stdout);
        }
    }
};
inline ::testing::Environment *const scratch_folder_environment =
    ::testing::AddGlobalTestEnvironment(new ScratchFolder);

// A server that the test cannot start is a failure for root (CI), a skip for a plain user.
#define START_OR_SKIP(server, ...)                                                                \
    do {                                                                                          \
        if (!(server).start(__VA_ARGS__)) {                                                       \
            if (geteuid() == 0) FAIL() << (server).failure;                                       \
            GTEST_SKIP() << "cannot start a private X server as this user: " << (server).failure; \
        }                                                                                         \
    } while (0)

// Tests on one Xorg with the dummy driver, started by the suite's first test and stopped after
// its last, and found in its own desktop mode before each test.
class DummyServerTest : public ::testing::Test {
  protected:
    static inline std::unique_ptr<xserver> server;
    static void TearDownTestSuite() { server.reset(); }
    void SetUp() override {
        if (!server) {
            auto started = std::make_unique<xserver>();
            START_OR_SKIP(*started, xserver::dummy);
            server = std::move(started);
        }
        view = std::make_unique<screen>(server->name);
        ASSERT_NE(view->d, nullptr);
        ASSERT_EQ(view->mode(), desktop_mode()) << "the desktop is not in its own mode";
    }
    std::unique_ptr<screen> view;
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
inline bool wait_for_model(const screen &s, process &p, double seconds = 20) {
    const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
    while (clock_type::now() < until) {
        if (wait_for_exit(p, 0)) return false;
        if (s.mode() == kViewerMode && shows_a_frame(s.grab())) return true;
        pause_ms(50);
    }
    return false;
}

// Waits until the screen has shown `changes` more pictures after the one it shows now (each frame
// turns the model, so each presented frame changes it): the program has presented that many more
// frames, or half as many if a grab caught a frame half copied. False if the program ended or the
// time ran out first.
inline bool wait_for_frames(const screen &s, process &p, int changes, double seconds = 40) {
    std::vector<uint32_t> shown = s.grab();
    const auto until = clock_type::now() + std::chrono::duration<double>(seconds);
    while (changes > 0 && clock_type::now() < until && !wait_for_exit(p, 0)) {
        pause_ms(10);
        std::vector<uint32_t> now = s.grab();
        if (now != shown) --changes, shown = std::move(now);
    }
    return changes == 0;
}

// Ends the program with Esc (held 100 ms) once its frames come steadily: "" when it ended within
// 10 s, or what went wrong; a program still running is killed. It reads the key once a frame, so a
// press shorter than a frame can fall between two reads, and the first frames of a run can take
// longer than that (Mesa compiles its shaders then, slowly on a busy machine): four more pictures
// after the one on the screen are waited for first.
inline std::string end_with_escape(const screen &s, process &p) {
    std::string why;
    if (!wait_for_frames(s, p, 4)) {
        why = "its frames did not come steadily: " + describe(p);
    } else {
        s.press_escape();
        if (!wait_for_exit(p, 10)) why = "Esc did not end it";
    }
    kill_and_reap(p);
    return why;
}

}  // namespace e2e
