// Stray dark dots inside the model's surface, drawn by the software renderer over the cycle of the
// turns: how they are found, what kind of shape draws them, and how many the model still draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "model/mesh_group.h"
#include "tests/failure_picture.h"
#include "raster/pipeline.h"
#include "tests/cycle.h"
#include "tests/stray_dots.h"
#include "tests/measured.h"
#include "viewer/rules.h"

namespace {

// A picture's brightness as the stray dot finder reads it: the brightest channel of each pixel (red,
// on this model).
std::vector<int> brightness_of(const raster::picture &p) {
    std::vector<int> out(p.covered.size());
    for (size_t at = 0; at < out.size(); ++at)
        out[at] = std::max({p.rgb[3 * at], p.rgb[3 * at + 1], p.rgb[3 * at + 2]});
    return out;
}

// The finder on pictures small enough to draw by hand: '#' is bright surface (200), '.' dark
// surface (100), ':' surface just dark enough beside '#' (160), ',' a level short of it (161), 'b',
// 'c' and 'd' shading that darkens from '#' in steps under 40 (165, 130, 95), ' ' background.
const std::map<char, int> kLevels{{'#', 200}, {'.', 100}, {':', 160}, {',', 161},
                                  {'b', 165}, {'c', 130}, {'d', 95},  {' ', 0}};

TEST(StrayDots, CountsSmallDarkGroupsWhollyInsideBrightSurface) {
    struct fixture {
        const char *name;
        std::vector<const char *> rows;
        int dots;
    };
    const fixture cases[] = {
        {"one dark pixel", {"#####", "##.##", "#####"}, 1},
        {"a diagonal pair is one group", {"######", "##.###", "###.##", "######"}, 1},
        {"four in a row is still a stray dot", {"#######", "#....##", "#######"}, 1},
        {"five in a row is a shape", {"########", "#.....##", "########"}, 0},
        {"40 levels darker", {"#####", "##:##", "#####"}, 1},
        {"39 levels darker", {"#####", "##,##", "#####"}, 0},
        {"touching the background", {"#####", "##.  ", "#####"}, 0},
        {"at the picture's border", {"##.##", "#####"}, 0},
        {"beside shading darker than itself", {"#bcdd", "#.ddd", "#bcdd"}, 0},
        {"two apart", {"#######", "#.###.#", "#######"}, 2},
    };
    for (const fixture &c : cases) {
        SCOPED_TRACE(c.name);
        const int h = static_cast<int>(c.rows.size()), w = static_cast<int>(std::string(c.rows[0]).size());
        std::vector<uint8_t> covered(size_t(w) * h);
        std::vector<int> bright(covered.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const char ch = c.rows[y][x];
                covered[size_t(y) * w + x] = ch != ' ';
                bright[size_t(y) * w + x] = kLevels.at(ch);
            }
        EXPECT_EQ(find_stray_dots(covered, bright, w, h).size(), size_t(c.dots));
    }
}

std::vector<stray_dot> dots_in_frame(const mesh_group &mesh, int frame) {
    const raster::picture p = raster::viewer_frame(mesh, angle_of_frame(frame));
    return find_stray_dots(p.covered, brightness_of(p), p.w, p.h);
}

struct cycle_count {
    int dots = 0, frames = 0, worst = 0, most = 0;  // `most` dots, in frame `worst`
};

// Every `step`th frame of the cycle drawn and searched, spread over the cores.
cycle_count dots_over_the_cycle(const mesh_group &mesh, int step = 1) {
    const std::vector<int> by_frame =
        over_the_cycle<int>([&](int frame) { return static_cast<int>(dots_in_frame(mesh, frame).size()); }, step, step);
    cycle_count c;
    for (int frame = 1; frame <= kCycleFrames; ++frame) {
        c.frames += by_frame[frame] > 0;
        c.dots += by_frame[frame];
        if (by_frame[frame] > c.most) c.most = by_frame[frame], c.worst = frame;
    }
    return c;
}

// A closed surface given by `at(u, v)`, u once round (0 to 2 pi) and v from pole to pole (0 to pi),
// sampled on a u_steps x v_steps grid, each vertex with the surface's own normal there (and no
// texture coordinates, which nothing draws).
struct shape {
    std::vector<double> p, n;
    std::vector<int> corners;
    mesh_group group() const {
        return {reinterpret_cast<const double(*)[3]>(p.data()),
                corners.data(),
                reinterpret_cast<const double(*)[3]>(n.data()),
                corners.data(),
                nullptr,
                static_cast<int>(corners.size())};
    }
};

shape sampled(glm::dvec3 (*at)(double, double), int u_steps, int v_steps) {
    const double pi = 3.14159265358979323846, step = 1e-4;
    shape s;
    for (int j = 0; j <= v_steps; ++j)
        for (int i = 0; i < u_steps; ++i) {
            const double u = 2 * pi * i / u_steps, v = pi * j / v_steps;
            // The normal from the surface's tangents, taken just off a pole where u has none.
            const double w = std::clamp(v, 1e-3, pi - 1e-3);
            const glm::dvec3 q = at(u, v), n = glm::normalize(glm::cross(at(u + step, w) - at(u - step, w),
                                                                         at(u, w + step) - at(u, w - step)));
            s.p.insert(s.p.end(), {q.x, q.y, q.z});
            s.n.insert(s.n.end(), {n.x, n.y, n.z});
        }
    auto index = [&](int i, int j) { return j * u_steps + i % u_steps; };
    for (int j = 0; j < v_steps; ++j)
        for (int i = 0; i < u_steps; ++i)
            s.corners.insert(s.corners.end(), {index(i, j), index(i + 1, j), index(i + 1, j + 1), index(i, j),
                                               index(i + 1, j + 1), index(i, j + 1)});
    return s;
}

glm::dvec3 on_ellipsoid(glm::dvec3 radii, double u, double v) {
    return radii * glm::dvec3(std::sin(v) * std::cos(u), std::cos(v), std::sin(v) * std::sin(u));
}

glm::dvec3 ellipsoid(double u, double v) { return on_ellipsoid({20, 5, 18}, u, v); }

glm::dvec3 thin_disc(double u, double v) { return on_ellipsoid({26, 0.75, 16}, u, v); }

glm::dvec3 disc_with_a_ridge(double u, double v) {
    glm::dvec3 q = on_ellipsoid({26, 1, 16}, u, v);
    q.y *= 0.75 + 3 * std::exp(-q.x * q.x / 20);  // 1.5 thick out on the disc, 7.5 over the middle
    return q;
}

// What draws stray dots, shown on smooth shapes of the model's size and its frames: a convex shape
// draws none, its outline being all against the background, however thin it is; a body standing up
// from a thin disc draws them where its outline crosses the disc (an inner outline), on a fine
// mesh with exact normals as on a coarse one. So they come from the shape, not from its mesh.
TEST(StrayDots, ComeFromInnerOutlinesNotFromConvexShapes) {
    struct reference {
        const char *name;
        glm::dvec3 (*at)(double, double);
        bool dots;
    };
    const reference shapes[] = {
        {"an ellipsoid", ellipsoid, false},
        {"a disc 1.5 thick", thin_disc, false},
        {"the disc with a ridge standing 3 above it", disc_with_a_ridge, true},
    };
    for (const reference &r : shapes) {
        SCOPED_TRACE(r.name);
        for (const int steps : {24, 64}) {
            const shape s = sampled(r.at, steps, steps / 2);
            const cycle_count c = dots_over_the_cycle(s.group(), 4);  // every 4th frame is enough to tell
            record_measured(text_of("%s, %d triangles: %d stray dots in %d of %d frames", r.name, steps * steps, c.dots,
                                    c.frames, kCycleFrames / 4),
                            {{std::string(r.name) + "_" + std::to_string(steps * steps) + "_triangles_stray_dots",
                              double(c.dots)}});
            if (r.dots)
                EXPECT_GT(c.dots, 0);
            else
                EXPECT_EQ(c.dots, 0) << "the most, " << c.most << ", in frame " << c.worst;
        }
    }
}

// The stray dots the tables still draw, counted over the cycle: the thin dark edges of the wings and
// the tail seen against brighter surface behind them, and the eyes' dark undersides seen from low
// down, all on inner outlines. A ceiling, so that a shape that reads better may cost a few: viewers
// named none at 116 over the cycle and all of them did at 496; and no frame with more than a few.
constexpr int kMostDots = 200, kMostInAFrame = 5;

TEST(Group01, StrayDotsOverTheCycleStayUnderTheCeiling) {
    const mesh_group mesh = Group01_binding();
    const cycle_count c = dots_over_the_cycle(mesh);
    record_measured(text_of("%d stray dots in %d of %d frames; the most, %d, in frame %d", c.dots, c.frames,
                            kCycleFrames, c.most, c.worst),
                    {{"stray_dots", double(c.dots)},
                     {"frames_with_stray_dots", double(c.frames)},
                     {"most_in_a_frame", double(c.most)}});
    EXPECT_LE(c.dots, kMostDots);
    EXPECT_LE(c.most, kMostInAFrame) << "in frame " << c.worst;
    if (c.dots > kMostDots || c.most > kMostInAFrame) {
        // The worst frame with each stray dot ringed in yellow, to look at.
        raster::picture p = raster::viewer_frame(mesh, angle_of_frame(c.worst));
        std::vector<bool> rings(size_t(p.w) * p.h, false);
        for (const stray_dot &s : dots_in_frame(mesh, c.worst))
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int x = s.x + dx, y = s.y + dy;
                    if ((std::abs(dx) == 3 || std::abs(dy) == 3) && x >= 0 && y >= 0 && x < p.w && y < p.h)
                        rings[size_t(y) * p.w + x] = true;
                }
        mark_in_yellow(p, rings);
        write_failure_picture("stray-dots-frame-" + std::to_string(c.worst), p,
                              "the worst frame, each stray dot ringed in yellow");
    }
}

}  // namespace
