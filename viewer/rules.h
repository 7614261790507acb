// Two rules of the viewer that are worth testing without a display: the library version that
// Allegro's id text names, and the step of the turning angle (with the angle it reaches by a given
// frame, which the software renderer and the picture test draw with).
#pragma once

#include <cstdio>

// The version named by Allegro's id text, "Allegro 4.4.3, Unix", packed as Allegro's
// MAKE_VERSION packs it; -1 when the text names no version.
inline int allegro_id_version(const char *id) {
    int major = -1, minor = -1, patch = -1, used = 0;
    if (std::sscanf(id, "Allegro %d.%d.%d%n", &major, &minor, &patch, &used) != 3 || used == 0) return -1;
    if (major < 0 || major > 255 || minor < 0 || minor > 255 || patch < 0 || patch > 255) return -1;
    return (major << 16) | (minor << 8) | patch;
}

// One frame's step of the angle, in degrees. 1080 degrees is three whole turns about y and one
// about x (which turns at a third of the rate), so taking 1080 away shows the same picture and
// keeps the float exact, where an angle that only grew would stop changing at 2^24.
inline float next_angle(float angle) {
    angle += 1.0f;
    if (angle >= 1080.0f) angle -= 1080.0f;
    return angle;
}

// The angle that frame `frame` (counting from 1) is drawn with: the step taken that many times.
inline float angle_of_frame(long frame) {
    float angle = 0;
    for (long n = 0; n < frame; ++n) angle = next_angle(angle);
    return angle;
}
