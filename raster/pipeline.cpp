// The software rendering of the viewer's fixed-function pipeline (see pipeline.h).
#include "raster/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "scene/scene.h"

namespace raster {

// Turns an indexed mesh into pixels: viewer_frame builds the matrices and lighting, and draw
// transforms each corner, lights it here, then fills the triangle pixel by pixel. Colour,
// coverage, depth and triangle number are overwritten together when a pixel passes the depth test.
// The depth buffer lives in the picture, so repeated draws into one picture hide each other, and
// where depths tie the earlier triangle stays.
colour light_vertex(const lighting &l, const glm::dvec3 &n) {
    colour c = l.emission + l.global_ambient * l.ambient;
    for (const light &li : l.lights) {
        const glm::dvec3 to_light = glm::normalize(li.direction);
        // A zero direction, as in viewer_lighting's light 1, normalises to NaN. With 0.0 as its
        // first argument std::max returns 0.0 for NaN, so such a light adds no diffuse or
        // specular; swapped arguments would let the NaN into the colour.
        const double diffuse = std::max(0.0, glm::dot(n, to_light));
        // No local viewer: the eye direction is +z, and the half vector is L + (0, 0, 1).
        const glm::dvec3 half = glm::normalize(to_light + glm::dvec3(0, 0, 1));
        const double nh = std::max(0.0, glm::dot(n, half));
        const double specular = diffuse > 0 ? (l.shininess == 0 ? 1.0 : std::pow(nh, l.shininess)) : 0.0;
        c += li.ambient * l.ambient + diffuse * li.diffuse * l.diffuse + specular * li.specular * l.specular;
    }
    return glm::clamp(c, 0.0, 1.0);
}

picture::picture(int width, int height, const uint8_t (&clear)[3])
    : w(width),
      h(height),
      rgb(size_t(width) * height * 3),
      covered(size_t(width) * height),
      depth(size_t(width) * height, UINT32_MAX),
      triangle(size_t(width) * height, -1) {
    for (size_t i = 0; i < rgb.size(); i += 3) std::memcpy(&rgb[i], clear, 3);
}

void draw(picture &out, const mesh_group &mesh, const glm::dmat4 &projection, const glm::dmat4 &modelview,
          const viewport &view, const lighting &l, int depth_bits) {
    const glm::dmat4 mvp = projection * modelview;
    // The inverse transpose keeps normals perpendicular under uneven scaling; for a pure rotation
    // it equals the rotation, so unit normals stay unit.
    const glm::dmat3 normal_matrix = glm::inverseTranspose(glm::dmat3(modelview));
    const double depth_max = std::ldexp(1.0, depth_bits) - 1;
    struct corner {
        double x, y, z, inv_w;  // window coordinates (y up), 1 / clip w
        colour shade;
    };
    auto transform = [&](int k) {
        const double *v = mesh.vertex[mesh.vidx[k]], *n = mesh.normal[mesh.nidx[k]];
        const glm::dvec4 p{float(v[0]), float(v[1]), float(v[2]), 1.0};
        const glm::dvec3 nf{float(n[0]), float(n[1]), float(n[2])};
        const glm::dvec4 clip = mvp * p;
        corner c;
        // Needs clip w above zero, a corner in front of the eye, since nothing is clipped.
        c.inv_w = 1 / clip[3];
        // Window coordinates, snapped to the rasteriser's 1/256 pixel.
        c.x = std::round((view.x + (clip[0] * c.inv_w + 1) * 0.5 * view.w) * 256) / 256;
        c.y = std::round((view.y + (clip[1] * c.inv_w + 1) * 0.5 * view.h) * 256) / 256;
        c.z = (clip[2] * c.inv_w + 1) * 0.5;
        c.shade = light_vertex(l, normal_matrix * nf);
        return c;
    };
    for (int t = 0; t + 2 < mesh.count; t += 3) {
        const corner a = transform(t), b = transform(t + 1), c = transform(t + 2);
        // Twice the signed area. Dividing by it makes the weights positive inside for either
        // winding, so both faces draw; zero would divide by zero.
        const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area == 0) continue;
        // The box is cut to the viewport, which keeps the writes inside it; a triangle wholly
        // outside leaves an empty range.
        const int x0 = std::max(view.x, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(view.x + view.w - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(view.y, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(view.y + view.h - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                // Each weight is the share of the area opposite its corner: at corner a, wa is 1
                // and the others 0.
                const double wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                const double wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                const double wc = 1 - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0) continue;
                const double z = wa * a.z + wb * b.z + wc * c.z;
                // At 16 bits, z = 0.5 gives 32767.5, stored as 32768. At 32 bits the product
                // reaches 4294967295, which needs a 64-bit long.
                const uint32_t depth = uint32_t(std::lround(std::clamp(z, 0.0, 1.0) * depth_max));
                const size_t at = size_t(out.h - 1 - y) * out.w + x;  // rows from the top
                if (!(depth < out.depth[at])) continue;
                out.depth[at] = depth;
                out.covered[at] = 1;
                out.triangle[at] = t / 3;
                // Perspective-correct: interpolate attribute / w and 1 / w, then divide.
                const double pa = wa * a.inv_w, pb = wb * b.inv_w, pc = wc * c.inv_w, sum = pa + pb + pc;
                // With equal weights and clip w of 100 and 300 at two corners, the nearer one
                // supplies three quarters of the colour.
                for (int ch = 0; ch < 3; ++ch) {
                    const double v = (pa * a.shade[ch] + pb * b.shade[ch] + pc * c.shade[ch]) / sum;
                    out.rgb[3 * at + ch] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
                }
            }
    }
}

lighting viewer_lighting() {
    lighting l;
    const float *m = scene::material, *d = scene::light_diffuse, *at = scene::light_position;
    l.ambient = l.diffuse = {m[0], m[1], m[2]};  // colour material: ambient and diffuse follow glColor
    light zero;
    // Red light on magenta: facing the light, red reaches 0.2 + 1, clamped to 1, while blue stays
    // at the global ambient's 0.2.
    zero.diffuse = {d[0], d[1], d[2]};
    zero.specular = {1, 1, 1};  // OpenGL's default for light 0
    zero.direction = {at[0], at[1], at[2]};
    l.lights = {zero, light{}};  // light 1: black ambient, diffuse and specular
    return l;
}

glm::dmat4 viewer_projection() {
    const double *f = scene::frustum;
    // GLM's default clip depth of -1 to 1 is what draw maps to 0 to 1.
    return glm::frustum(f[0], f[1], f[2], f[3], f[4], f[5]);
}

picture viewer_frame(const mesh_group &mesh, float angle, int depth_bits) {
    picture p(scene::width, scene::height, scene::background_rgb);
    // glRotatef takes floats: the x turn is rounded to float before it is used.
    const double x_turn = float(angle / scene::x_turn_divisor);
    // Each call multiplies on the right, so a vertex is turned about x first, then about y, then
    // moved away. At angle 90 the x turn is 30 degrees.
    glm::dmat4 modelview = glm::translate(glm::dmat4(1), {0, 0, -scene::distance});
    modelview = glm::rotate(modelview, glm::radians(double(angle)), {0, 1, 0});
    modelview = glm::rotate(modelview, glm::radians(x_turn), {1, 0, 0});
    draw(p, mesh, viewer_projection(), modelview, {0, 0, scene::width, scene::height}, viewer_lighting(), depth_bits);
    return p;
}

}  // namespace raster
