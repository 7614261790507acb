// The package's own smoke test, run by autopkgtest once the package is installed: each installed
// program on a private Xorg with the dummy driver shows a frame with the model in it at 640x480,
// ends with status 0 when Esc is pressed, and leaves the desktop in its own mode.
#include "tests/e2e.h"

#include <string>

namespace {

using namespace e2e;
using namespace xharness;

class Installed : public OnDummyXorg {};

TEST_F(Installed, ProgramShowsAFrameEndsWithEscAndGivesTheModeBack) {
    for (const std::string program : {"/usr/games/zorvi", "/usr/games/quelmo"}) {
        SCOPED_TRACE(program);
        process p = spawn({program}, viewer_env(server->name), "viewer");
        // Generous: the machine running the test may be slow and busy.
        ASSERT_TRUE(wait_for_model(*view, p, 60)) << describe(p);
        EXPECT_EQ(view->mode(), kViewerMode);
        ASSERT_EQ(end_with_escape(*view, p), "") << program;
        EXPECT_TRUE(exited_with(p, 0)) << describe(p);
        EXPECT_EQ(view->mode(), desktop_mode()) << program << " did not give the desktop's mode back";
    }
}

}  // namespace
