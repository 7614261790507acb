// The scene the viewer is expected to draw, written once for the programs that check it or stand
// in for it (the software renderer, the tests, the benchmark's reference). The viewer itself keeps
// its own constants where it uses them, so these stay an independent statement of what it must do.
#pragma once

#include <cstdint>

namespace scene {

constexpr int width = 640, height = 480;  // the full-screen mode

// The projection: glFrustum(left, right, bottom, top, near, far), square although the screen is
// 4:3, so the picture is stretched across it.
constexpr double frustum[6] = {-1, 1, -1, 1, 1, 10000};

// The model transform of a frame drawn with `angle`: translate(0, 0, -distance), then a turn of
// `angle` degrees about y, then `angle / x_turn_divisor` about x.
constexpr double distance = 100;
constexpr double x_turn_divisor = 3;

constexpr float material[3] = {1, 0, 1};               // glColor3f, through colour material
constexpr float light_diffuse[4] = {1, 0, 0, 1};       // light 0
constexpr float light_position[4] = {1, 1, 1, 0};      // w = 0: directional, towards (1, 1, 1)
constexpr float clear_colour[4] = {0, 0.5f, 0, 0.5f};  // glClearColor

// The clear colour as an 8-bit framebuffer stores it (0.5 rounds to 128), as 0xRRGGBB.
constexpr uint32_t background = 0x008000;
constexpr uint8_t background_rgb[3] = {0, 128, 0};

}  // namespace scene
