// Draws the built-in model to PNG without a display, lit as the viewer lights it.
//
//   render views OUT.png     front, side, top and three-quarter views on one 960x720 sheet
//   render frame N OUT.png   the viewer's frame N (N >= 1) at 640x480, as its camera sees it
//
// A small software rasteriser: per-vertex fixed-function lighting (0.2 grey global ambient, a red
// directional light from (1, 1, 1) in eye space, magenta material), smooth shading, a depth buffer.
#include "mesh_group.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

struct image {
    int w, h;
    std::vector<uint8_t> rgb;
    std::vector<double> depth;
    image(int w_, int h_) : w(w_), h(h_), rgb(size_t(w_) * h_ * 3), depth(size_t(w_) * h_, INFINITY) {
        for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 0, rgb[i + 1] = 128, rgb[i + 2] = 0;
    }
};

using mat3 = std::array<double, 9>;
mat3 mul(const mat3 &a, const mat3 &b) {
    mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return r;
}
mat3 rot_x(double deg) {
    const double c = std::cos(deg * pi / 180), s = std::sin(deg * pi / 180);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}
mat3 rot_y(double deg) {
    const double c = std::cos(deg * pi / 180), s = std::sin(deg * pi / 180);
    return {c, 0, s, 0, 1, 0, -s, 0, c};
}
void apply(const mat3 &m, const double *v, double *out) {
    for (int i = 0; i < 3; ++i) out[i] = m[3 * i] * v[0] + m[3 * i + 1] * v[1] + m[3 * i + 2] * v[2];
}

// Draws the whole model turned by `turn`, then moved `distance` away, into the rectangle
// (ox, oy, vw, vh) of the image with a frustum of half-size `half` at the near plane 1,
// stretched over the rectangle as the viewer's square frustum is over its screen.
void draw(image &img, const mat3 &turn, double distance, int ox, int oy, int vw, int vh, double half) {
    const double light[3] = {1 / std::sqrt(3.0), 1 / std::sqrt(3.0), 1 / std::sqrt(3.0)};
    struct corner {
        double sx, sy, sz, r, b;
    };
    auto project = [&](int k) {
        double p[3], n[3];
        apply(turn, Group01_vertex[Group01_vidx[k]], p);
        apply(turn, Group01_normal[Group01_nidx[k]], n);
        p[2] -= distance;
        const double d = std::max(0.0, n[0] * light[0] + n[1] * light[1] + n[2] * light[2]);
        corner c;
        c.sx = ox + (p[0] / (-p[2] * half) * 0.5 + 0.5) * vw;
        c.sy = oy + (0.5 - p[1] / (-p[2] * half) * 0.5) * vh;
        c.sz = -p[2];
        c.r = std::min(1.0, 0.2 + d);
        c.b = 0.2;
        return c;
    };
    for (int f = 0; f < 6192 / 3; ++f) {
        const corner a = project(3 * f), b = project(3 * f + 1), c = project(3 * f + 2);
        const double area = (b.sx - a.sx) * (c.sy - a.sy) - (b.sy - a.sy) * (c.sx - a.sx);
        if (area == 0) continue;
        const int x0 = std::max(ox, int(std::floor(std::min({a.sx, b.sx, c.sx}))));
        const int x1 = std::min(ox + vw - 1, int(std::ceil(std::max({a.sx, b.sx, c.sx}))));
        const int y0 = std::max(oy, int(std::floor(std::min({a.sy, b.sy, c.sy}))));
        const int y1 = std::min(oy + vh - 1, int(std::ceil(std::max({a.sy, b.sy, c.sy}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, py = y + 0.5;
                const double wa = ((b.sx - px) * (c.sy - py) - (b.sy - py) * (c.sx - px)) / area;
                const double wb = ((c.sx - px) * (a.sy - py) - (c.sy - py) * (a.sx - px)) / area;
                const double wc = 1 - wa - wb;
                if (wa < 0 || wb < 0 || wc < 0) continue;
                const double z = wa * a.sz + wb * b.sz + wc * c.sz;
                const size_t at = size_t(y) * img.w + x;
                if (z >= img.depth[at]) continue;
                img.depth[at] = z;
                const double r = wa * a.r + wb * b.r + wc * c.r, bl = wa * a.b + wb * b.b + wc * c.b;
                img.rgb[3 * at] = uint8_t(std::lround(r * 255));
                img.rgb[3 * at + 1] = 0;
                img.rgb[3 * at + 2] = uint8_t(std::lround(bl * 255));
            }
    }
}

// PNG with stored (uncompressed) deflate blocks: no library needed.
uint32_t crc(const uint8_t *p, size_t n, uint32_t c = 0) {
    c = ~c;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}
bool write_png(const image &img, const char *path) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < img.h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), img.rgb.begin() + size_t(y) * img.w * 3, img.rgb.begin() + size_t(y + 1) * img.w * 3);
    }
    std::vector<uint8_t> z{0x78, 0x01};
    uint32_t s1 = 1, s2 = 0;
    for (uint8_t v : raw) s1 = (s1 + v) % 65521, s2 = (s2 + s1) % 65521;
    for (size_t at = 0; at < raw.size();) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    }
    const uint32_t adler = (s2 << 16) | s1;
    for (int k = 3; k >= 0; --k) z.push_back(uint8_t(adler >> (8 * k)));
    FILE *f = std::fopen(path, "wb");
    if (!f) return false;
    auto chunk = [&](const char *type, const std::vector<uint8_t> &data) {
        uint8_t head[8] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                           uint8_t(data.size())};
        std::memcpy(head + 4, type, 4);
        std::fwrite(head, 1, 8, f);
        std::fwrite(data.data(), 1, data.size(), f);
        uint32_t c = crc(head + 4, 4);
        c = crc(data.data(), data.size(), c);
        const uint8_t tail[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        std::fwrite(tail, 1, 4, f);
    };
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(sig, 1, 8, f);
    chunk("IHDR", {uint8_t(img.w >> 24), uint8_t(img.w >> 16), uint8_t(img.w >> 8), uint8_t(img.w),
                   uint8_t(img.h >> 24), uint8_t(img.h >> 16), uint8_t(img.h >> 8), uint8_t(img.h), 8, 2, 0, 0, 0});
    chunk("IDAT", z);
    chunk("IEND", {});
    return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "views" && argc == 3) {
        image img(960, 720);
        // The model's nose points to -z: "front" looks at it nose-on, "side" from its right.
        const mat3 views[4] = {rot_y(180), rot_y(-90), mul(rot_x(90), rot_y(180)), mul(rot_x(28), rot_y(145))};
        for (int v = 0; v < 4; ++v) draw(img, views[v], 100, (v % 2) * 480, (v / 2) * 360, 480, 360, 0.42);
        if (!write_png(img, argv[2])) return std::perror(argv[2]), 1;
        return 0;
    }
    if (mode == "frame" && argc == 4) {
        const double frame = std::atof(argv[2]);
        image img(640, 480);
        const double angle = frame;  // the viewer adds one degree per frame, starting at 1
        draw(img, mul(rot_y(angle), rot_x(float(angle / 3))), 100, 0, 0, 640, 480, 1.0);
        if (!write_png(img, argv[3])) return std::perror(argv[3]), 1;
        return 0;
    }
    std::fprintf(stderr, "usage: render views OUT.png | render frame N OUT.png\n");
    return 2;
}
