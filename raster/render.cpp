// Draws the built-in model to PNG without a display, lit as the viewer lights it.
//
//   render views OUT.png     front, side, top and three-quarter views on one 960x720 sheet
//   render frame N OUT.png   the viewer's frame N (N >= 1) at 640x480, as its camera sees it
#include <cstdio>
#include <cstdlib>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "raster/image.h"
#include "raster/pipeline.h"
#include "scene/scene.h"
#include "viewer/rules.h"

int main(int argc, char **argv) {
    using namespace raster;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "views" && argc == 3) {
        picture sheet(960, 720, scene::background_rgb);
        auto turn = [](double degrees, const glm::dvec3 &axis) {
            return glm::rotate(glm::dmat4(1), glm::radians(degrees), axis);
        };
        const glm::dvec3 x(1, 0, 0), y(0, 1, 0);
        // The model's nose points to -z: "front" looks at it nose-on, "side" from its right.
        const glm::dmat4 turns[4] = {turn(180, y), turn(-90, y), turn(90, x) * turn(180, y),
                                     turn(28, x) * turn(145, y)};
        const glm::dmat4 away = glm::translate(glm::dmat4(1), {0, 0, -scene::distance});
        // Four 480x360 quarters, each a frustum 0.42 wide at the near plane, stretched over its
        // quarter as the viewer's square frustum is over its screen.
        for (int v = 0; v < 4; ++v) {
            const viewport quarter = {(v % 2) * 480, 360 - (v / 2) * 360, 480, 360};
            draw(sheet, group01(), glm::frustum(-0.42, 0.42, -0.42, 0.42, 1.0, 10000.0), away * turns[v], quarter,
                 viewer_lighting(), 16);
        }
        if (!write_png(sheet, argv[2])) return std::perror(argv[2]), 1;
        return 0;
    }
    if (mode == "frame" && argc == 4) {
        const long frame = std::atol(argv[2]);
        if (frame < 1) return std::fprintf(stderr, "render: frames count from 1\n"), 2;
        if (!write_png(viewer_frame(group01(), angle_of_frame(frame)), argv[3])) return std::perror(argv[3]), 1;
        return 0;
    }
    std::fprintf(stderr, "usage: render views OUT.png | render frame N OUT.png\n");
    return 2;
}
