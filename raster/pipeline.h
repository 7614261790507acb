// A software rendering of the viewer's OpenGL 1.1 fixed-function pipeline, written from the
// pipeline's own maths rather than through OpenGL: the reference that the viewer's real frames are
// compared with, and the renderer of the model's preview pictures.
#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "model/mesh_group.h"

namespace raster {

using colour = glm::dvec3;

// A directional light (w = 0): its direction towards the light, in eye space.
struct light {
    colour ambient{0}, diffuse{0}, specular{0};
    glm::dvec3 direction{0};
};

// The lighting state: material, lights, model (no local viewer, one-sided).
struct lighting {
    colour global_ambient{0.2};
    colour ambient{0.2}, diffuse{0.8}, specular{0}, emission{0};
    double shininess = 0;
    std::vector<light> lights;
};

// OpenGL 1.1's per-vertex lighting equation for one vertex with eye-space normal n (used as
// given: the viewer does not enable GL_NORMALIZE), each channel clamped to [0, 1].
colour light_vertex(const lighting &l, const glm::dvec3 &n);

struct viewport {
    int x, y, w, h;  // window coordinates, y up, as glViewport takes them
};

// An RGB picture, rows from the top, with what drew each pixel and the depth buffer.
struct picture {
    int w, h;
    std::vector<uint8_t> rgb;       // 3 bytes a pixel
    std::vector<uint8_t> covered;   // 1 where a triangle was drawn
    std::vector<uint32_t> depth;    // window depth, quantised to the depth buffer's bits
    std::vector<int32_t> triangle;  // which triangle (corner / 3) drew each pixel, -1 for none
    picture(int width, int height, const uint8_t (&clear)[3]);
};

// Draws `count` corners of the mesh as GL_TRIANGLES in order: vertices and normals rounded to
// float as glVertex3f and glNormal3f round them, transformed by `modelview` (normals by its
// inverse transpose), lit per vertex, projected, clipped to nothing (the caller keeps the model in
// view), mapped to `view`, snapped to 1/256 pixel, sampled at pixel centres, with colour
// interpolated perspective-correctly (smooth shading), depth linearly in window space and tested
// with GL_LESS at `depth_bits`, and no face culling.
void draw(picture &out, const mesh_group &mesh, const glm::dmat4 &projection, const glm::dmat4 &modelview,
          const viewport &view, const lighting &l, int depth_bits);

// The viewer's lighting: colour material (ambient and diffuse) magenta, the 0.2 global ambient,
// light 0 red from (1, 1, 1) with white specular and black ambient, light 1 all black.
lighting viewer_lighting();

// The viewer's projection, the square frustum.
glm::dmat4 viewer_projection();

// The viewer's frame with the given angle: the square frustum over the whole 640x480 screen,
// T(0, 0, -100) R_y(angle) R_x(angle / 3), cleared to (0, 0.5, 0), a depth buffer of
// `depth_bits`, 1 to 32 (the viewer's is 16; the depth precision test compares it with 32).
picture viewer_frame(const mesh_group &mesh, float angle, int depth_bits = 16);

}  // namespace raster
