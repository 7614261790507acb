// Draws the built-in model to PNG without a display, lit as the viewer lights it.
//
//   render views OUT.png     front, side, top and three-quarter views on one 960x720 sheet
//   render frame N OUT.png   the viewer's frame N (N >= 1) at 640x480, as its camera sees it
#include <cstdio>
#include <cstdlib>
#include <string>

#include "raster.h"
#include "rules.h"

int main(int argc, char **argv) {
    using namespace raster;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "views" && argc == 3) {
        picture sheet(960, 720, {0, 128, 0});
        // The model's nose points to -z: "front" looks at it nose-on, "side" from its right.
        const mat4 turns[4] = {rotate(180, 0, 1, 0), rotate(-90, 0, 1, 0), rotate(90, 1, 0, 0) * rotate(180, 0, 1, 0),
                               rotate(28, 1, 0, 0) * rotate(145, 0, 1, 0)};
        // Four 480x360 quarters, each a frustum 0.42 wide at the near plane, stretched over its
        // quarter as the viewer's square frustum is over its screen.
        for (int v = 0; v < 4; ++v) {
            const viewport quarter = {(v % 2) * 480, 360 - (v / 2) * 360, 480, 360};
            draw(sheet, group01(), frustum(-0.42, 0.42, -0.42, 0.42, 1, 10000), translate(0, 0, -100) * turns[v],
                 quarter, viewer_lighting(), 16);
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
