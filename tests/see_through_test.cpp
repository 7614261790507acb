// The ray over one whole cycle of its two turns, drawn by the software renderer: the body is
// closed but for its openings, so the background is seen through it only where an opening lies
// over a pixel that no triangle drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/failure_picture.h"
#include "raster/pipeline.h"
#include "model/mesh_group.h"
#include "tests/cycle.h"
#include "tests/enclosed.h"
#include "tests/measured.h"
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

// The openings of a mesh as triangles: the loops of edges that only one triangle has, each
// filled as a fan from its first corner.
std::vector<int> openings(const mesh_group &mesh) {
    std::map<std::pair<int, int>, int> next;  // open edge a -> b, as the triangle winds it
    for (int c = 0; c < mesh.count; ++c) {
        const int a = mesh.vidx[c], b = mesh.vidx[c - c % 3 + (c + 1) % 3];
        if (!next.erase({b, a})) next[{a, b}] = b;
    }
    std::map<int, int> along;
    for (const auto &e : next) along[e.first.first] = e.second;
    std::vector<int> fans;
    while (!along.empty()) {
        std::vector<int> loop{along.begin()->first};
        for (int v = along[loop[0]]; v != loop[0]; v = along.at(v)) loop.push_back(v);
        for (int v : loop) along.erase(v);
        for (size_t k = 1; k + 1 < loop.size(); ++k) fans.insert(fans.end(), {loop[0], loop[k + 1], loop[k]});
    }
    return fans;
}

// Background pixels of `frame` that an opening of `caps` covers.
std::vector<bool> seen_through(const raster::picture &frame, const raster::picture &caps) {
    std::vector<bool> through(frame.covered.size());
    for (size_t at = 0; at < through.size(); ++at) through[at] = !frame.covered[at] && caps.covered[at];
    return through;
}

// A cube of 8 corners with one face left out: its four edges are one opening, found and filled.
TEST(Openings, FillsTheLoopOfOpenEdges) {
    const double v[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int idx[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5,
                       0, 5, 4, 1, 2, 6, 1, 6, 5, 3, 7, 6, 3, 6, 2};  // no -x face: 0 3 7 4 stays open
    const mesh_group open_cube{v, idx, v, idx, nullptr, 30};
    std::vector<int> fans = openings(open_cube);
    ASSERT_EQ(fans.size(), 6u);
    std::sort(fans.begin(), fans.end());
    fans.erase(std::unique(fans.begin(), fans.end()), fans.end());
    EXPECT_EQ(fans, (std::vector<int>{0, 3, 4, 7}));
}

// Every 6th frame of the cycle (1080 frames: three turns about y, one about x), spread over the
// cores. The openings are drawn on their own with the same transform; a pixel they cover that the
// model left as background is seen through the body.
TEST(Group01, NoFrameOfTheCycleShowsTheBackgroundThroughTheBody) {
    const mesh_group mesh = Group01_binding();
    const std::vector<int> fans = openings(mesh);
    ASSERT_EQ(fans.size(), 8u * 2 * 3) << "the body's eight openings of four edges";
    const mesh_group caps{mesh.vertex, fans.data(), mesh.normal, fans.data(), mesh.uv, static_cast<int>(fans.size())};
    const std::vector<int> by_frame = over_the_cycle<int>(
        [&](int frame) {
            const float angle = angle_of_frame(frame);
            return count(seen_through(raster::viewer_frame(mesh, angle), raster::viewer_frame(caps, angle)));
        },
        1, 6);
    int frames_showing = 0, worst = 0, worst_frame = 0;
    for (int frame = 1; frame <= kCycleFrames; ++frame) {
        frames_showing += by_frame[frame] > 0;
        if (by_frame[frame] > worst) worst = by_frame[frame], worst_frame = frame;
    }
    record_measured(text_of("%d of %d frames show the background through the body; the most, %d pixels, in frame %d",
                            frames_showing, kCycleFrames / 6, worst, worst_frame),
                    {{"frames_seen_through", double(frames_showing)}, {"worst_frame_pixels", double(worst)}});
    EXPECT_EQ(frames_showing, 0);
    if (worst > 0) {
        // The worst frame, with the pixels seen through the body in yellow.
        const float angle = angle_of_frame(worst_frame);
        raster::picture p = raster::viewer_frame(mesh, angle);
        mark_in_yellow(p, seen_through(p, raster::viewer_frame(caps, angle)));
        write_failure_picture("see-through-frame-" + std::to_string(worst_frame), p,
                              "the worst frame, the background seen through the body in yellow");
    }
}

}  // namespace
