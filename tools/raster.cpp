// The software rendering of the viewer's fixed-function pipeline (see raster.h).
#include "raster.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace raster {

namespace {
constexpr double pi = 3.14159265358979323846;

double dot(const vec3 &a, const vec3 &b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The length is the divisor, so the vector must not be zero.
vec3 normalised(const vec3 &v) {
    const double len = std::sqrt(dot(v, v));
    return {v[0] / len, v[1] / len, v[2] / len};
}
// Matrices are indexed [row][column] and act on column vectors, so a translation sits in column 3.
std::array<double, 4> apply(const mat4 &m, const std::array<double, 4> &v) {
    std::array<double, 4> r{};
    for (int i = 0; i < 4; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2] + m[i][3] * v[3];
    return r;
}
// The normal matrix: the inverse transpose of the upper-left 3x3 (by cofactors).
std::array<vec3, 3> normal_matrix(const mat4 &m) {
    auto a = [&](int r, int c) { return m[r][c]; };
    std::array<vec3, 3> cof;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the other rows and columns cyclically builds the cofactor's sign in. For r =
            // 0, c = 1 it gives a(1,2)a(2,0) - a(1,0)a(2,2), already the negated minor.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
        }
    // Expands along the first row, reusing its cofactors. The 3x3 part must be invertible, as
    // every entry is divided by this.
    const double det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
    for (auto &row : cof)
        for (double &v : row) v /= det;
    return cof;  // (M^-1)^T = cofactor matrix / det
}
}  // namespace

mat4 identity() {
    mat4 m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1;
    return m;
}

// With column vectors, a * b applies b first and then a.
mat4 operator*(const mat4 &a, const mat4 &b) {
    mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
}

// The last row makes clip w equal to minus the eye-space z, so dividing by w gives the
// perspective. Depth then runs from -1 at z = -n to 1 at z = -f.
mat4 frustum(double l, double r, double b, double t, double n, double f) {
    mat4 m{};
    m[0][0] = 2 * n / (r - l);
    m[0][2] = (r + l) / (r - l);
    m[1][1] = 2 * n / (t - b);
    m[1][2] = (t + b) / (t - b);
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -2 * f * n / (f - n);
    m[3][2] = -1;
    return m;
}

mat4 translate(double x, double y, double z) {
    mat4 m = identity();
    m[0][3] = x, m[1][3] = y, m[2][3] = z;
    return m;
}

// The axis may have any length but zero. The turn is right-handed: 90 degrees about y takes +z to
// +x.
mat4 rotate(double degrees, double x, double y, double z) {
    const vec3 u = normalised({x, y, z});
    const double c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180), k = 1 - c;
    mat4 m = identity();
    m[0][0] = u[0] * u[0] * k + c, m[0][1] = u[0] * u[1] * k - u[2] * s, m[0][2] = u[0] * u[2] * k + u[1] * s;
    m[1][0] = u[1] * u[0] * k + u[2] * s, m[1][1] = u[1] * u[1] * k + c, m[1][2] = u[1] * u[2] * k - u[0] * s;
    m[2][0] = u[2] * u[0] * k - u[1] * s, m[2][1] = u[2] * u[1] * k + u[0] * s, m[2][2] = u[2] * u[2] * k + c;
    return m;
}

// Sums emission, ambient and each light's share for one eye-space normal. n is used at the length
// it comes with, so a scaling modelview would change the brightness.
colour light_vertex(const lighting &l, const vec3 &n) {
    colour c;
    for (int ch = 0; ch < 3; ++ch) c[ch] = l.emission[ch] + l.global_ambient[ch] * l.ambient[ch];
    for (const light &li : l.lights) {
        const vec3 to_light = normalised(li.direction);
        const double diffuse = std::max(0.0, dot(n, to_light));
        // No local viewer: the eye direction is +z, and the half vector is L + (0, 0, 1).
        const vec3 half = normalised({to_light[0], to_light[1], to_light[2] + 1});
        const double nh = std::max(0.0, dot(n, half));
        // A surface turned away from the light gets no highlight, even where the half vector faces
        // it. Shininess 0 makes the factor 1 at any angle.
        const double specular = diffuse > 0 ? (l.shininess == 0 ? 1.0 : std::pow(nh, l.shininess)) : 0.0;
        for (int ch = 0; ch < 3; ++ch)
            c[ch] += li.ambient[ch] * l.ambient[ch] + diffuse * li.diffuse[ch] * l.diffuse[ch] +
                     specular * li.specular[ch] * l.specular[ch];
    }
    // Clamped per vertex, before draw() interpolates: corners of 1.4 and 0 meet at 0.5 halfway,
    // not 0.7.
    for (double &v : c) v = std::clamp(v, 0.0, 1.0);
    return c;
}

// Depth starts at the largest 32-bit value, so the first fragment at a pixel passes draw()'s
// strict less-than test at 16 depth bits.
picture::picture(int width, int height, const std::array<uint8_t, 3> &clear)
    : w(width),
      h(height),
      rgb(size_t(width) * height * 3),
      covered(size_t(width) * height),
      depth(size_t(width) * height, UINT32_MAX) {
    for (size_t i = 0; i < rgb.size(); i += 3) std::memcpy(&rgb[i], clear.data(), 3);
}

// Draws into whatever the picture already holds, sharing its depth buffer, so several calls can
// fill one sheet. Triangles of either winding are drawn and none is clipped at the near plane, so
// the mesh must lie in front of the eye. The viewport must lie within the picture, because pixel
// writes are bounded by the viewport alone.
void draw(picture &out, const mesh_group &mesh, const mat4 &projection, const mat4 &modelview, const viewport &view,
          const lighting &l, int depth_bits) {
    const mat4 mvp = projection * modelview;
    const std::array<vec3, 3> nm = normal_matrix(modelview);
    // The largest depth code: 65535 for 16 bits.
    const double depth_max = std::ldexp(1.0, depth_bits) - 1;
    struct corner {
        double x, y, z, inv_w;  // window coordinates (y up), 1 / clip w
        colour shade;
    };
    auto transform = [&](int k) {
        const double *v = mesh.vertex[mesh.vidx[k]], *n = mesh.normal[mesh.nidx[k]];
        // The tables hold doubles; positions and normals are rounded to single precision before
        // the transform.
        const std::array<double, 4> p = {float(v[0]), float(v[1]), float(v[2]), 1.0};
        const vec3 nf = {float(n[0]), float(n[1]), float(n[2])};
        vec3 ne;
        for (int i = 0; i < 3; ++i) ne[i] = dot(nm[i], nf);
        const std::array<double, 4> clip = apply(mvp, p);
        corner c;
        c.inv_w = 1 / clip[3];
        // Window coordinates, snapped to the rasteriser's 1/256 pixel.
        c.x = std::round((view.x + (clip[0] * c.inv_w + 1) * 0.5 * view.w) * 256) / 256;
        // An unsnapped 100.3 becomes 25677/256 = 100.30078125.
        c.y = std::round((view.y + (clip[1] * c.inv_w + 1) * 0.5 * view.h) * 256) / 256;
        c.z = (clip[2] * c.inv_w + 1) * 0.5;
        c.shade = light_vertex(l, ne);
        return c;
    };
    for (int t = 0; t + 2 < mesh.count; t += 3) {
        const corner a = transform(t), b = transform(t + 1), c = transform(t + 2);
        // Twice the signed area. Its sign cancels in the weights below, which is how both windings
        // get drawn; zero would divide by zero there.
        const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (area == 0) continue;
        // The triangle's bounding box, cut to the viewport so that nothing is drawn outside it.
        const int x0 = std::max(view.x, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(view.x + view.w - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(view.y, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(view.y + view.h - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                // Coverage is sampled at the pixel's centre.
                const double px = x + 0.5, py = y + 0.5;
                // Barycentric weight of corner a: 1 at a, falling to 0 on the edge b-c.
                const double wa = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                const double wb = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                const double wc = 1 - wa - wb;
                // A centre exactly on an edge counts as inside, so neighbouring triangles leave no
                // gap; the depth test settles which of them shows.
                if (wa < 0 || wb < 0 || wc < 0) continue;
                const double z = wa * a.z + wb * b.z + wc * c.z;
                // Depth is linear across the window, so it needs no perspective correction. At 16
                // bits z = 0.5 scales to 32767.5 and is stored as 32768.
                const uint32_t depth = uint32_t(std::lround(std::clamp(z, 0.0, 1.0) * depth_max));
                const size_t at = size_t(out.h - 1 - y) * out.w + x;  // rows from the top
                // Strictly nearer wins, so at equal depth codes the triangle drawn first stays and
                // the mesh order matters.
                if (!(depth < out.depth[at])) continue;
                out.depth[at] = depth;
                out.covered[at] = 1;
                // Perspective-correct: interpolate attribute / w and 1 / w, then divide.
                const double pa = wa * a.inv_w, pb = wb * b.inv_w, pc = wc * c.inv_w, sum = pa + pb + pc;
                // Halfway between corners with w = 1 and w = 3 the shares are 0.5 and 0.167, so
                // the nearer corner supplies three quarters of the colour.
                for (int ch = 0; ch < 3; ++ch) {
                    const double v = (pa * a.shade[ch] + pb * b.shade[ch] + pc * c.shade[ch]) / sum;
                    out.rgb[3 * at + ch] = uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
                }
            }
    }
}

lighting viewer_lighting() {
    lighting l;
    l.ambient = l.diffuse = {1, 0, 1};  // glColor3f(1, 0, 1) through colour material
    light zero;
    // Multiplied by the material's (1, 0, 1), red light adds to the red channel alone; blue gets
    // nothing from the diffuse term.
    zero.diffuse = {1, 0, 0};
    zero.specular = {1, 1, 1};
    // Needs no unit length, as light_vertex() normalises it.
    zero.direction = {1, 1, 1};
    l.lights = {zero, light{}};  // light 1: black ambient, diffuse and specular
    return l;
}

picture viewer_frame(const mesh_group &mesh, float angle) {
    picture p(640, 480, {0, 128, 0});  // 0.5 green in 8 bits, rounded to nearest
    // Read from the right: the model tilts about x by a third of the angle, turns about y by all
    // of it, then moves 100 away from the eye. Angle 90 means 30 about x, then 90 about y.
    const mat4 modelview = translate(0, 0, -100) * rotate(angle, 0, 1, 0) * rotate(float(angle / 3.0), 1, 0, 0);
    draw(p, mesh, frustum(-1, 1, -1, 1, 1, 10000), modelview, {0, 0, 640, 480}, viewer_lighting(), 16);
    return p;
}

// The count is in corners: 6192 make 2064 triangles.
mesh_group group01() { return {Group01_vertex, Group01_vidx, Group01_normal, Group01_nidx, Group01_uv, 6192}; }

// PNG with stored (uncompressed) deflate blocks: no library needed.
namespace {
// The inversions on entry and exit cancel between calls, so passing one call's result as c
// continues the same checksum over the next buffer.
uint32_t crc(const uint8_t *p, size_t n, uint32_t c = 0) {
    c = ~c;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}
}  // namespace

// rgb must hold w * h * 3 bytes, top row first. The compressed stream is built in memory before
// the file is opened.
bool write_png(int w, int h, const std::vector<uint8_t> &rgb, const std::string &path) {
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; ++y) {
        // Each PNG row starts with a filter byte, 0 for unfiltered, so a 640-pixel row takes 1921
        // bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + size_t(y) * w * 3, rgb.begin() + size_t(y + 1) * w * 3);
    }
    // The zlib header: deflate with a 32K window, and a second byte that makes the pair a multiple
    // of 31, as the format demands.
    std::vector<uint8_t> z{0x78, 0x01};
    uint32_t s1 = 1, s2 = 0;
    // Adler-32 of the uncompressed bytes, filter bytes included. s2 must add the s1 just updated.
    for (uint8_t v : raw) s1 = (s1 + v) % 65521, s2 = (s2 + s1) % 65521;
    for (size_t at = 0; at < raw.size();) {
        // A stored block's length has 16 bits. A 640x480 picture has 922080 raw bytes and so takes
        // 15 blocks.
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // Only the last block carries the final flag; a decoder stops reading blocks there.
        z.push_back(at + n == raw.size() ? 1 : 0);
        // Length and its complement go low byte first, unlike the checksum after the blocks and
        // the PNG fields, which go high byte first.
        z.push_back(uint8_t(n)), z.push_back(uint8_t(n >> 8));
        z.push_back(uint8_t(~n)), z.push_back(uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
    }
    const uint32_t adler = (s2 << 16) | s1;
    for (int k = 3; k >= 0; --k) z.push_back(uint8_t(adler >> (8 * k)));
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    auto chunk = [&](const char *type, const std::vector<uint8_t> &data) {
        uint8_t head[8] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                           uint8_t(data.size())};
        std::memcpy(head + 4, type, 4);
        std::fwrite(head, 1, 8, f);
        std::fwrite(data.data(), 1, data.size(), f);
        // The checksum covers the type and the data but not the length, hence the start at head +
        // 4.
        uint32_t c = crc(head + 4, 4);
        c = crc(data.data(), data.size(), c);
        const uint8_t tail[4] = {uint8_t(c >> 24), uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)};
        std::fwrite(tail, 1, 4, f);
    };
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::fwrite(sig, 1, 8, f);
    // IHDR must come first and IEND last. The tail of this one says 8 bits per channel, colour
    // type 2 (RGB), no interlacing.
    chunk("IHDR", {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w), uint8_t(h >> 24), uint8_t(h >> 16),
                   uint8_t(h >> 8), uint8_t(h), 8, 2, 0, 0, 0});
    chunk("IDAT", z);
    chunk("IEND", {});
    // Closing flushes what stdio still buffers, so a failed write may show only here.
    return std::fclose(f) == 0;
}

bool write_png(const picture &p, const std::string &path) { return write_png(p.w, p.h, p.rgb, path); }

// Returns an empty vector on any failure, though w and h may already have been overwritten;
// callers must test the pixels.
std::vector<uint8_t> read_ppm(const std::string &path, int &w, int &h) {
    std::vector<uint8_t> px;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return px;
    int maxval = 0;
    // The size limits come before the allocation and keep it to 805306368 bytes. The fgetc runs
    // last and eats the single whitespace byte after the header; left unread, it would shift every
    // sample by one.
    if (std::fscanf(f, "P6 %d %d %d", &w, &h, &maxval) == 3 && maxval == 255 && w > 0 && h > 0 && w <= 16384 &&
        h <= 16384 && std::fgetc(f) != EOF) {
        px.resize(size_t(w) * h * 3);
        // A file cut short gives no picture at all, not a partly black one.
        if (std::fread(px.data(), 1, px.size(), f) != px.size()) px.clear();
    }
    std::fclose(f);
    return px;
}

}  // namespace raster
