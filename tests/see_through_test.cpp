// The ray over one whole cycle of its two turns, drawn by the software renderer: wherever the
// background shows, it must be reachable from the picture's border, or it is seen through the
// body.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "raster/image.h"
#include "raster/pipeline.h"
#include "tests/enclosed.h"
#include "viewer/rules.h"

namespace {

std::vector<bool> enclosed_background(const raster::picture &p) {
    std::vector<bool> background(p.covered.size());
    for (size_t at = 0; at < background.size(); ++at) background[at] = !p.covered[at];
    return enclosed(background, p.w, p.h);
}

int count(const std::vector<bool> &v) {
    int n = 0;
    for (bool b : v) n += b;
    return n;
}

// The flood itself, on a small picture: a block of model with a hole, a bay open to the border,
// and a pixel that reaches the outside only diagonally, past the corner of a notch.
TEST(EnclosedBackground, FindsHolesButNotBaysOrDiagonalGaps) {
    constexpr int w = 10;
    raster::picture p(w, 6, {0, 128, 0});
    auto at = [](int x, int y) { return size_t(y) * w + x; };
    for (int y = 1; y <= 4; ++y)
        for (int x = 1; x <= 8; ++x) p.covered[at(x, y)] = 1;
    p.covered[at(5, 2)] = 0;                                              // a hole
    p.covered[at(7, 2)] = p.covered[at(8, 2)] = p.covered[at(8, 3)] = 0;  // a bay to the right
    p.covered[at(1, 4)] = 0;                                              // a notch at a corner
    p.covered[at(2, 3)] = 0;                                              // meets the notch only diagonally
    const std::vector<bool> e = enclosed_background(p);
    EXPECT_EQ(count(e), 1);
    EXPECT_TRUE(e[at(5, 2)]);
}

// Every 6th frame of the cycle (1080 frames: three turns about y, one about x).
TEST(Group01, NoFrameOfTheCycleShowsTheBackgroundThroughTheBody) {
    const mesh_group mesh = raster::group01();
    int frames_showing = 0, worst = 0, worst_frame = 0;
    for (int frame = 1; frame <= 1080; frame += 6) {
        const raster::picture p = raster::viewer_frame(mesh, angle_of_frame(frame));
        const int n = count(enclosed_background(p));
        frames_showing += n > 0;
        if (n > worst) worst = n, worst_frame = frame;
    }
    std::printf(
        "[ measured ] %d of 180 frames show the background through the body; the most, %d pixels, in frame %d\n",
        frames_showing, worst, worst_frame);
    EXPECT_EQ(frames_showing, 0);
    if (worst > 0) {
        // The worst frame, with the pixels seen through the body in yellow.
        raster::picture p = raster::viewer_frame(mesh, angle_of_frame(worst_frame));
        const std::vector<bool> e = enclosed_background(p);
        for (size_t at = 0; at < e.size(); ++at)
            if (e[at]) p.rgb[3 * at] = p.rgb[3 * at + 1] = 255, p.rgb[3 * at + 2] = 0;
        mkdir(SEE_THROUGH_FAILURES_DIR, 0755);
        const std::string path =
            std::string(SEE_THROUGH_FAILURES_DIR) + "/frame-" + std::to_string(worst_frame) + ".png";
        ASSERT_TRUE(raster::write_png(p, path));
        ADD_FAILURE() << "the worst frame, the background seen through the body in yellow: " << path;
    }
}

}  // namespace
