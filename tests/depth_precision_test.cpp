// Depth precision over one whole cycle of the turns: each frame drawn by the software renderer with
// the viewer's 16-bit depth buffer must show the same surfaces as with a 32-bit one, or nearby
// surfaces fight for the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/gen/figures.h"
#include "tests/failure_picture.h"
#include "raster/pipeline.h"
#include "scene/scene.h"
#include "tests/cycle.h"
#include "tests/measured.h"
#include "viewer/rules.h"

namespace {

constexpr int kColourGap = 12;  // levels of 255 in some channel: a difference that shows

// Whether triangles a and b of the mesh have a vertex index in common.
bool share_corner(const mesh_group &mesh, int a, int b) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (mesh.vidx[3 * a + i] == mesh.vidx[3 * b + j]) return true;
    return false;
}

// The pixels where two renderings of the same frame drew different triangles that share no corner
// (neighbours meeting along an edge may swap harmlessly) and are lit visibly differently.
std::vector<bool> fighting(const mesh_group &mesh, const raster::picture &coarse, const raster::picture &fine) {
    std::vector<bool> out(coarse.triangle.size(), false);
    for (size_t at = 0; at < out.size(); ++at) {
        const int a = coarse.triangle[at], b = fine.triangle[at];
        if (a < 0 || b < 0 || a == b || share_corner(mesh, a, b)) continue;
        for (int ch = 0; ch < 3; ++ch)
            if (std::abs(coarse.rgb[3 * at + ch] - fine.rgb[3 * at + ch]) >= kColourGap) out[at] = true;
    }
    return out;
}

// ---- the counting and the renderer's depth bits, on pictures small enough to count by hand ----

// One pixel of each rendering: the triangle that drew it and its colour. Triangles 0 and 1 share
// vertex 2; triangle 2 shares nothing with either.
TEST(Fighting, CountsSwapsOfUnrelatedTrianglesThatShow) {
    const int vidx[9] = {0, 1, 2, 2, 3, 4, 5, 6, 7};
    const mesh_group mesh{nullptr, vidx, nullptr, vidx, nullptr, 9};
    struct fixture {
        const char *name;
        int coarse, fine;
        uint8_t coarse_rgb[3], fine_rgb[3];
        bool counted;
    };
    const fixture cases[] = {
        {"the same triangle", 0, 0, {200, 0, 200}, {100, 0, 100}, false},
        {"neighbours sharing a corner", 0, 1, {200, 0, 200}, {100, 0, 100}, false},
        {"unrelated, 12 levels apart in red", 0, 2, {112, 0, 50}, {100, 0, 50}, true},
        {"unrelated, 12 levels apart in blue only", 1, 2, {100, 0, 38}, {100, 0, 50}, true},
        {"unrelated, 11 levels apart", 0, 2, {111, 0, 61}, {100, 0, 50}, false},
        {"nothing drawn in one", -1, 2, {0, 128, 0}, {200, 0, 200}, false},
    };
    for (const fixture &c : cases) {
        SCOPED_TRACE(c.name);
        raster::picture coarse(1, 1, c.coarse_rgb), fine(1, 1, c.fine_rgb);
        coarse.triangle[0] = c.coarse;
        fine.triangle[0] = c.fine;
        EXPECT_EQ(fighting(mesh, coarse, fine)[0], c.counted);
    }
}

// Two squares over the left 6 of 8 columns, one behind the other; GL_LESS keeps the first drawn
// where their depths are equal at the buffer's bits.
TEST(DepthBits, TheNearerSquareWinsUnlessTheBufferCannotTellThemApart) {
    constexpr double kTie = -0.5 - 1e-6;  // 5e-7 nearer in window depth: a 32-bit step, not a 16-bit one
    struct fixture {
        const char *name;
        double first_z, second_z;
        int winner_16, winner_32;  // which square, first (0) or second (1), each buffer shows
    };
    const fixture cases[] = {
        {"far drawn first, within a 16-bit step", -0.5, kTie, 0, 1},
        {"near drawn first, within a 16-bit step", kTie, -0.5, 0, 0},
        {"far drawn first, many steps apart", -0.5, -0.51, 1, 1},
    };
    const int vidx[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    const double normal[8][3] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1},
                                 {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    const double uv[8][2] = {};
    for (const fixture &c : cases) {
        SCOPED_TRACE(c.name);
        double v[8][3];
        for (int s = 0; s < 2; ++s) {
            const double z = s ? c.second_z : c.first_z, corners[4][2] = {{-1, -1}, {0.5, -1}, {0.5, 1}, {-1, 1}};
            for (int k = 0; k < 4; ++k) v[4 * s + k][0] = corners[k][0], v[4 * s + k][1] = corners[k][1];
            for (int k = 0; k < 4; ++k) v[4 * s + k][2] = z;
        }
        const mesh_group mesh{v, vidx, normal, vidx, uv, 12};
        for (int bits : {16, 32}) {
            SCOPED_TRACE(bits);
            raster::picture p(8, 6, scene::background_rgb);
            raster::draw(p, mesh, glm::dmat4(1), glm::dmat4(1), {0, 0, 8, 6}, raster::viewer_lighting(), bits);
            const int winner = bits == 16 ? c.winner_16 : c.winner_32;
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x)
                    EXPECT_EQ(p.triangle[y * 8 + x] < 0 ? -1 : p.triangle[y * 8 + x] / 2, x < 6 ? winner : -1)
                        << "pixel " << x << ", " << y;
        }
    }
}

// ---- the Group01 cycle ----

struct frame_fight {
    int pixels = 0;          // fighting pixels in the frame
    int between_pieces = 0;  // of those, where triangles of two different pieces meet
};

// The piece of each triangle of the built-in model.
std::vector<int> piece_of_triangles() {
    const figures::report r = figures::measure(figures::group01_tables());
    std::vector<int> piece(Group01_corners / 3, -1);
    for (size_t k = 0; k < r.pieces.size(); ++k)
        for (int f : r.pieces[k].triangles) piece[f] = static_cast<int>(k);
    return piece;
}

frame_fight fight_in_frame(const mesh_group &mesh, const std::vector<int> &piece, int frame) {
    const float angle = angle_of_frame(frame);
    const raster::picture coarse = raster::viewer_frame(mesh, angle, 16), fine = raster::viewer_frame(mesh, angle, 32);
    const std::vector<bool> f = fighting(mesh, coarse, fine);
    frame_fight out;
    for (size_t at = 0; at < f.size(); ++at) {
        if (!f[at]) continue;
        ++out.pixels;
        out.between_pieces += piece[coarse.triangle[at]] != piece[fine.triangle[at]];
    }
    return out;
}

// Every frame of the cycle, spread over the cores.
std::vector<frame_fight> fight_over_cycle(const mesh_group &mesh) {
    const std::vector<int> piece = piece_of_triangles();
    return over_the_cycle<frame_fight>([&](int frame) { return fight_in_frame(mesh, piece, frame); });
}

// Writes the frame as the viewer draws it, the fighting pixels in yellow.
void write_marked_frame(const mesh_group &mesh, int frame) {
    const float angle = angle_of_frame(frame);
    raster::picture p = raster::viewer_frame(mesh, angle, 16);
    mark_in_yellow(p, fighting(mesh, p, raster::viewer_frame(mesh, angle, 32)));
    write_failure_picture("depth-frame-" + std::to_string(frame), p, "the worst frame, the fighting pixels in yellow");
}

TEST(Group01, NoSurfacesFightForPixelsInAnyFrameOfTheCycle) {
    const mesh_group mesh = Group01_binding();
    const std::vector<frame_fight> by_frame = fight_over_cycle(mesh);
    int frames = 0, pixels = 0, between_pieces = 0, worst_frame = 0;
    for (int frame = 1; frame <= kCycleFrames; ++frame) {
        const frame_fight &f = by_frame[frame];
        frames += f.pixels > 0;
        pixels += f.pixels;
        between_pieces += f.between_pieces;
        if (f.pixels > by_frame[worst_frame].pixels) worst_frame = frame;
    }
    record_measured(text_of("%d of %d frames show surfaces fighting at 16 depth bits, %d pixels in all (%d where two "
                            "pieces meet); the most, %d pixels, in frame %d",
                            frames, kCycleFrames, pixels, between_pieces, by_frame[worst_frame].pixels, worst_frame),
                    {{"frames_fighting", double(frames)},
                     {"pixels_fighting", double(pixels)},
                     {"pixels_fighting_between_pieces", double(between_pieces)},
                     {"worst_frame_pixels", double(by_frame[worst_frame].pixels)}});
    EXPECT_EQ(pixels, 0);
    if (pixels > 0) write_marked_frame(mesh, worst_frame);
}

}  // namespace
