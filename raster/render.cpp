// Draws the built-in model to PNG without a display, lit as the viewer lights it.
//
//   render views OUT.png     front, side, top and three-quarter views on one 960x720 sheet
//   render frame N OUT.png   the viewer's frame N (N >= 1) at 640x480, as its camera sees it
//   render icon SIZE OUT.png the desktop icon: the ray from above, swimming diagonally, filling a
//                            transparent square SIZE pixels wide (16 to 1024)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "raster/image.h"
#include "raster/pipeline.h"
#include "scene/scene.h"
#include "viewer/rules.h"

namespace {

using namespace raster;

glm::dmat4 turn(double degrees, const glm::dvec3 &axis) {
    return glm::rotate(glm::dmat4(1), glm::radians(degrees), axis);
}
const glm::dvec3 x(1, 0, 0), y(0, 1, 0);
const glm::dmat4 away = glm::translate(glm::dmat4(1), {0, 0, -scene::distance});

// The icon: drawn at 4 x 4 samples a pixel and averaged, its alpha the share of samples the ray
// covers, so its edge is smooth on any ground.
bool icon(int size, const std::string &path) {
    constexpr int k = 4;
    const int big = size * k;
    // From above and a little behind, 80 degrees over the ray's plane, turned so that its head
    // points to the top right corner: its wings spread along the square's other diagonal and its
    // whip tail trails to the bottom left, as a ray swimming across the picture is seen.
    const glm::dmat4 pose = away * turn(-45, {0, 0, 1}) * turn(80, x);
    // Drawn once with room to spare, to find where the ray lies, and again in the square round
    // it, so that it fills the icon with a margin of 6 % either side.
    constexpr double room = 0.45;
    picture p(big, big, scene::background_rgb);
    draw(p, Group01_binding(), glm::frustum(-room, room, -room, room, 1.0, 10000.0), pose, {0, 0, big, big},
         viewer_lighting(), 16);
    int lo[2] = {big, big}, hi[2] = {-1, -1};
    for (int row = 0; row < big; ++row)
        for (int col = 0; col < big; ++col)
            if (p.covered[size_t(row) * big + col]) {
                lo[0] = std::min(lo[0], col), hi[0] = std::max(hi[0], col);
                lo[1] = std::min(lo[1], row), hi[1] = std::max(hi[1], row);
            }
    if (hi[0] < 0) return false;
    // Pixel edges to the near plane's coordinates; rows count from the top, as the picture's do.
    auto near = [&](double pixel) { return room * (2 * pixel / big - 1); };
    const double cx = 0.5 * (near(lo[0]) + near(hi[0] + 1)), cy = -0.5 * (near(lo[1]) + near(hi[1] + 1));
    const double half = 0.5 * 1.12 * std::max(near(hi[0] + 1) - near(lo[0]), near(hi[1] + 1) - near(lo[1]));
    p = picture(big, big, scene::background_rgb);
    draw(p, Group01_binding(), glm::frustum(cx - half, cx + half, cy - half, cy + half, 1.0, 10000.0), pose,
         {0, 0, big, big}, viewer_lighting(), 16);
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (int row = 0; row < size; ++row)
        for (int col = 0; col < size; ++col) {
            int covered = 0, sum[3] = {0, 0, 0};
            for (int dy = 0; dy < k; ++dy)
                for (int dx = 0; dx < k; ++dx) {
                    const size_t at = size_t(row * k + dy) * big + size_t(col * k + dx);
                    if (!p.covered[at]) continue;
                    ++covered;
                    for (int ch = 0; ch < 3; ++ch) sum[ch] += p.rgb[3 * at + ch];
                }
            uint8_t *out = &rgba[4 * (size_t(row) * size + col)];
            for (int ch = 0; ch < 3; ++ch) out[ch] = uint8_t(covered ? (sum[ch] + covered / 2) / covered : 0);
            out[3] = uint8_t((255 * covered + k * k / 2) / (k * k));
        }
    return write_png_rgba(size, size, rgba, path);
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "views" && argc == 3) {
        picture sheet(960, 720, scene::background_rgb);
        // The model's nose points to -z: "front" looks at it nose-on, "side" from its right.
        const glm::dmat4 turns[4] = {turn(180, y), turn(-90, y), turn(90, x) * turn(180, y),
                                     turn(28, x) * turn(145, y)};
        // Four 480x360 quarters, each a frustum 0.42 wide at the near plane, stretched over its
        // quarter as the viewer's square frustum is over its screen.
        for (int v = 0; v < 4; ++v) {
            const viewport quarter = {(v % 2) * 480, 360 - (v / 2) * 360, 480, 360};
            draw(sheet, Group01_binding(), glm::frustum(-0.42, 0.42, -0.42, 0.42, 1.0, 10000.0), away * turns[v],
                 quarter, viewer_lighting(), 16);
        }
        if (!write_png(sheet, argv[2])) return std::fprintf(stderr, "render: cannot write %s\n", argv[2]), 1;
        return 0;
    }
    if (mode == "frame" && argc == 4) {
        const long frame = std::atol(argv[2]);
        if (frame < 1) return std::fprintf(stderr, "render: frames count from 1\n"), 2;
        if (!write_png(viewer_frame(Group01_binding(), angle_of_frame(frame)), argv[3]))
            return std::fprintf(stderr, "render: cannot write %s\n", argv[3]), 1;
        return 0;
    }
    if (mode == "icon" && argc == 4) {
        const int size = std::atoi(argv[2]);
        if (size < 16 || size > 1024) return std::fprintf(stderr, "render: icons are 16 to 1024 pixels\n"), 2;
        if (!icon(size, argv[3])) return std::fprintf(stderr, "render: cannot write %s\n", argv[3]), 1;
        return 0;
    }
    std::fprintf(stderr, "usage: render views OUT.png | render frame N OUT.png | render icon SIZE OUT.png\n");
    return 2;
}
