// The package's own smoke test, run by autopkgtest once the package is installed
// (debian/tests/installed-zorvi builds it with CMake from the source tree): each installed program
// on a private Xorg with the dummy driver shows a frame with the model in it at 640x480, ends with
// status 0 when Esc is pressed, and leaves the desktop in its own mode.
#include "tests/e2e.h"

namespace {

using namespace e2e;

class Installed : public OnDummyXorg, public ::testing::WithParamInterface<const char *> {};

// Generous: the machine running the test may be slow and busy.
TEST_P(Installed, ShowsAFrameEndsWithEscAndGivesTheModeBack) {
    expect_run_ends_with_escape(std::string("/usr/games/") + GetParam(), 60);
}

INSTANTIATE_TEST_SUITE_P(Programs, Installed, ::testing::Values("zorvi", "quelmo"),
                         [](const ::testing::TestParamInfo<const char *> &i) { return std::string(i.param); });

}  // namespace
