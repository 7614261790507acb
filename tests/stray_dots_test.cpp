// Stray dark dots inside the model's surface over one whole cycle of the turns, drawn by the software
// renderer, where an opening or a thin edge is narrower than a pixel as seen.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "model/mesh_group.h"
#include "raster/image.h"
#include "raster/pipeline.h"
#include "tests/stray_dots.h"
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

constexpr int kFrames = 1080;  // one whole cycle: three turns about y, one about x

int cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<stray_dot> dots_in_frame(const mesh_group &mesh, int frame) {
    const raster::picture p = raster::viewer_frame(mesh, angle_of_frame(frame));
    return find_stray_dots(p.covered, brightness_of(p), p.w, p.h);
}

// The stray dots the tables still draw, counted over the cycle: the thin dark edges of the wings and
// the tail seen against brighter surface behind them, and the eyes' dark undersides seen from low
// down. No change may add to them.
constexpr int kMostDots = 116;

TEST(Group01, NoMoreStrayDotsOverTheCycleThanToday) {
    const mesh_group mesh = Group01_binding();
    std::vector<int> by_frame(kFrames + 1, 0);
    std::atomic<int> next{1};
    auto work = [&] {
        for (int frame = next++; frame <= kFrames; frame = next++)
            by_frame[frame] = static_cast<int>(dots_in_frame(mesh, frame).size());
    };
    std::vector<std::thread> workers;
    for (int k = 0; k < cores(); ++k) workers.emplace_back(work);
    for (std::thread &w : workers) w.join();
    int frames = 0, dots = 0, worst = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        frames += by_frame[frame] > 0;
        dots += by_frame[frame];
        if (by_frame[frame] > by_frame[worst]) worst = frame;
    }
    std::printf("[ measured ] %d stray dots in %d of %d frames; the most, %d, in frame %d\n", dots, frames, kFrames,
                by_frame[worst], worst);
    EXPECT_LE(dots, kMostDots);
    if (dots > kMostDots) {
        // The worst frame with each stray dot ringed in yellow, to look at.
        raster::picture p = raster::viewer_frame(mesh, angle_of_frame(worst));
        for (const stray_dot &s : dots_in_frame(mesh, worst))
            for (int dy = -3; dy <= 3; ++dy)
                for (int dx = -3; dx <= 3; ++dx) {
                    const int x = s.x + dx, y = s.y + dy;
                    if ((std::abs(dx) == 3 || std::abs(dy) == 3) && x >= 0 && y >= 0 && x < p.w && y < p.h)
                        p.rgb[3 * (size_t(y) * p.w + x)] = p.rgb[3 * (size_t(y) * p.w + x) + 1] = 255;
                }
        mkdir(STRAY_DOT_FAILURES_DIR, 0755);
        const std::string path = std::string(STRAY_DOT_FAILURES_DIR) + "/frame-" + std::to_string(worst) + ".png";
        ASSERT_TRUE(raster::write_png(p, path)) << "could not write " << path;
        ADD_FAILURE() << "the worst frame, each stray dot ringed in yellow: " << path;
    }
}

}  // namespace
