// A run of an installed program, as the package's tests check it: the test of the built package
// (install_e2e) and the autopkgtest of the installed one (installed_programs).
#pragma once

#include "tests/e2e.h"  // first: GoogleTest must come before Xlib's macros

#include <string>

namespace e2e {

// On the fixture's dummy Xorg, the program at `path` must show a frame with the model in it at
// 640x480 within `seconds`, end with status 0 and no output on Esc once its frames come steadily,
// and leave the desktop in its own mode.
class InstalledProgram : public OnDummyXorg {
  protected:
    void expect_run_ends_with_escape(const std::string &path, double seconds = 20) {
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
};

}  // namespace e2e
