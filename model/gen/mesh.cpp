// The ray's triangle mesh over its shape (see mesh.h).
#include "model/gen/mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "model/gen/agreed.h"
#include "model/gen/fit.h"

namespace gen {

namespace {

constexpr int kWide = 12, kNarrow = 10;  // the tail's ring sizes: wide at the root, narrow beyond

// The mesh while it is built: vertices may be dropped (the tail's hole) before the indices are
// made dense.
struct builder {
    mesh m;
    std::vector<bool> dropped;
    int add(const vec &p, int partner = -1) {
        m.p.push_back(p);
        const int v = static_cast<int>(m.p.size()) - 1;
        m.partner.push_back(partner < 0 ? v : partner);
        if (partner >= 0) m.partner[partner] = v;
        dropped.push_back(false);
        return v;
    }
    // A point and its mirror image (returned in *other); on x = 0 one vertex.
    int add_pair(const vec &p, int *other = nullptr) {
        if (p.x == 0) {
            if (other) *other = -1;
            return add(p);
        }
        const int v = add(p);
        const int w = add(mirror(p), v);
        if (other) *other = w;
        return v;
    }
    // A triangle wound counter-clockwise seen from the side `outward` points to.
    void face(int a, int b, int c, const vec &outward) {
        const vec n = glm::cross(m.p[b] - m.p[a], m.p[c] - m.p[a]);
        if (glm::dot(n, outward) >= 0)
            m.t.push_back({a, b, c});
        else
            m.t.push_back({a, c, b});
    }
    // A quad a b c d (in order around it), split along its shorter diagonal.
    void quad(int a, int b, int c, int d, const vec &outward) {
        if (glm::length(m.p[a] - m.p[c]) <= glm::length(m.p[b] - m.p[d])) {
            face(a, b, c, outward), face(a, c, d, outward);
        } else {
            face(a, b, d, outward), face(b, c, d, outward);
        }
    }
};

// Grid parameter for index i of n: evenly spaced, or crowded towards 0.
double crowd(double t, double crowding) { return (1 - crowding) * t + crowding * t * t; }

// The top and the underside: grid vertices (i, j), the +x half computed and mirrored.
struct grids {
    std::vector<int> top, under;  // (n + 1)^2 each, at i * (n + 1) + j
    int n;
    int at(int i, int j) const { return i * (n + 1) + j; }
};

grids lay_grids(builder &b, const anatomy &s, const knobs &k, const std::vector<vec2> &outline) {
    grids g;
    g.n = s.grid;
    const int n = g.n;
    g.top.assign((n + 1) * (n + 1), -1);
    g.under.assign((n + 1) * (n + 1), -1);
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= i; ++j) {
            vec2 p = planform(s, crowd(double(i) / n, k.crowding), crowd(double(j) / n, k.crowding));
            if (i == j) p.x = 0;
            const double edge = (i == n || j == 0) ? 0.0 : distance_to(outline, p);
            int other_top, other_under;
            vec up = top(s, k.drop, p, edge), down = underside(s, k.drop, p, edge);
            if (i == j) up.x = down.x = 0;
            g.top[g.at(i, j)] = b.add_pair(up, &other_top);
            g.under[g.at(i, j)] = b.add_pair(down, &other_under);
            if (i != j) {
                g.top[g.at(j, i)] = other_top;
                g.under[g.at(j, i)] = other_under;
            }
        }
    return g;
}

// The edge of the grid as a loop: 0 the snout, n the +x tip, 2n the root, 3n the -x tip.
std::array<int, 2> edge_cell(int n, int m) {
    if (m < n) return {m, 0};
    if (m < 2 * n) return {n, m - n};
    if (m < 3 * n) return {3 * n - m, n};
    return {0, 4 * n - m};
}

// The rim: rows between the top's edge and the underside's, on a half-ellipse that stands out
// past the outline. Returns the loops, top edge first and underside edge last.
std::vector<std::vector<int>> lay_rim(builder &b, const anatomy &s, const knobs &kn, const grids &g) {
    const int n = g.n, loop = 4 * n, rows = s.rim_rows;
    std::vector<std::vector<int>> loops(rows + 2, std::vector<int>(loop, -1));
    std::vector<vec2> plan(loop);
    for (int m = 0; m < loop; ++m) {
        const auto c = edge_cell(n, m);
        loops.front()[m] = g.top[g.at(c[0], c[1])];
        loops.back()[m] = g.under[g.at(c[0], c[1])];
        const double a = crowd(double(c[0]) / n, kn.crowding), bb = crowd(double(c[1]) / n, kn.crowding);
        plan[m] = planform(s, a, bb);
    }
    for (int m = 0; m <= 2 * n; ++m) {
        // Across the outline, in the plane square to the middle surface.
        const vec2 along = plan[(m + 1) % loop] - plan[(m + loop - 1) % loop];
        const vec normal = middle_normal(s, kn.drop, plan[m]);
        vec out{along.y, 0, -along.x};
        if (m == 0 || m == 2 * n) out.x = 0;
        out = glm::normalize(out - glm::dot(out, normal) * normal);
        const vec &up = b.m.p[loops.front()[m]], &down = b.m.p[loops.back()[m]];
        const double reach = glm::dot(up - down, normal) / 2;
        const vec centre = 0.5 * (up + down);
        for (int k = 1; k <= rows; ++k) {
            const double phi = pi * k / (rows + 1);
            vec p = centre + reach * std::cos(phi) * normal + s.body.rim_bulge * reach * std::sin(phi) * out;
            if (m == 0 || m == 2 * n) p.x = 0;
            int other;
            loops[k][m] = b.add_pair(p, &other);
            if (other >= 0) loops[k][loop - m] = other;
        }
    }
    return loops;
}

void face_grids(builder &b, const grids &g, int skip_i, int skip_j) {
    const int n = g.n;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            if (i == skip_i && j == skip_j) continue;
            auto q = [&](const std::vector<int> &grid, const vec &outward) {
                b.quad(grid[g.at(i, j)], grid[g.at(i + 1, j)], grid[g.at(i + 1, j + 1)], grid[g.at(i, j + 1)], outward);
            };
            q(g.top, {0, 1, 0});
            q(g.under, {0, -1, 0});
        }
}

// The rim's quads face away from the middle of the section they cross.
void face_rim(builder &b, const std::vector<std::vector<int>> &loops, int hole) {
    const int loop = static_cast<int>(loops[0].size());
    for (size_t k = 0; k + 1 < loops.size(); ++k)
        for (int m = 0; m < loop; ++m) {
            const int m1 = (m + 1) % loop;
            if (m == hole || m1 == hole) continue;
            const int a = loops[k][m], c = loops[k][m1], d = loops[k + 1][m1], e = loops[k + 1][m];
            const vec centre = 0.5 * (b.m.p[loops.front()[m]] + b.m.p[loops.back()[m]]);
            const vec outward = 0.25 * (b.m.p[a] + b.m.p[c] + b.m.p[d] + b.m.p[e]) - centre;
            b.quad(a, c, d, e, outward);
        }
}

// Triangulates the band from ring a to ring b (b further back), each ring counter-clockwise seen
// from +z from the top; where sizes differ, whichever ring is behind in angle steps.
void band(builder &b, const std::vector<int> &ra, const std::vector<int> &rb) {
    const int na = static_cast<int>(ra.size()), nb = static_cast<int>(rb.size());
    // The faces look away from the line through the two rings' middles.
    vec centre{0, 0, 0};
    for (int v : ra) centre += b.m.p[v] / double(na + nb);
    for (int v : rb) centre += b.m.p[v] / double(na + nb);
    auto outward = [&](int u, int v) {
        const vec mid = 0.5 * (b.m.p[u] + b.m.p[v]);
        return vec(mid.x - centre.x, mid.y - centre.y, 0);
    };
    int i = 0, j = 0;
    while (i < na || j < nb) {
        const bool step_b = j < nb && (i >= na || (j + 1.0) / nb <= (i + 1.0) / na);
        const int a0 = ra[i % na], b0 = rb[j % nb];
        if (step_b) {
            const int b1 = rb[(j + 1) % nb];
            b.face(a0, b1, b0, outward(b0, b1));
            ++j;
        } else {
            const int a1 = ra[(i + 1) % na];
            b.face(a0, a1, b0, outward(a0, a1));
            ++i;
        }
    }
}

std::vector<int> tail_ring(builder &b, const section &c, int size, double z) {
    std::vector<int> ring(size, -1);
    for (int j = 0; j <= size / 2; ++j) {
        const double a = 2 * pi * j / size;
        double x = c.half_width * std::sin(a);
        if (j == 0 || 2 * j == size) x = 0;
        int other;
        ring[j] = b.add_pair({-x, c.y + c.half_height * std::cos(a), z}, &other);
        if (other >= 0) ring[size - j] = other;
    }
    return ring;
}

// The tail from the hole's edge: rings of the plan's sizes, then the ridge that closes it.
void lay_tail(builder &b, const anatomy &s, const std::vector<int> &hole, const tail_rings &plan) {
    const std::vector<int> &sizes = plan.sizes;
    mesh &m = b.m;
    m.rings.push_back(hole);
    double z0 = -INFINITY;
    for (int v : hole) z0 = std::max(z0, m.p[v].z);
    // Evenly from just behind the hole to the second-last ring, then the last.
    const int count = static_cast<int>(sizes.size());
    const double z1 = z0 + 0.6, z_a = s.tail.last_rings_z[0];
    for (int k = 0; k < count; ++k) {
        const double z = k + 1 == count ? s.tail.last_rings_z[1] : z1 + (z_a - z1) * k / (count - 2);
        const double *end = s.tail.last_rings[1];
        const section c = k + 1 == count ? section{end[0], end[1], end[2]} : tail_section(s, (z - z1) / (z_a - z1));
        m.rings.push_back(tail_ring(b, c, sizes[k], z));
        band(b, m.rings[m.rings.size() - 2], m.rings.back());
    }
    const std::vector<int> &last = m.rings.back();
    const double *end = s.tail.last_rings[1];
    const section c{end[0], end[1], end[2]};
    const int n = static_cast<int>(last.size());
    const vec axis{0, c.y, m.p[last[0]].z};
    if (plan.end == 1) {
        m.end_left = m.end_right = b.add({0, c.y, s.tail.end_z});
        for (int j = 0; j < n; ++j) {
            const int v0 = last[j], v1 = last[(j + 1) % n];
            b.face(v0, v1, m.end_left, 0.5 * (m.p[v0] + m.p[v1]) - axis + vec(0, 0, 0.5));
        }
        return;
    }
    m.end_right = b.add_pair({0.55 * c.half_width, c.y + 0.3, s.tail.end_z}, &m.end_left);
    for (int j = 0; j < n; ++j) {
        const int v0 = last[j], v1 = last[(j + 1) % n];
        const int tip = j < n / 2 ? m.end_left : m.end_right;
        b.face(v0, v1, tip, 0.5 * (m.p[v0] + m.p[v1]) - axis + vec(0, 0, 0.5));
    }
    b.face(last[0], m.end_left, m.end_right, {0, 1, 0.3});
    b.face(last[n / 2], m.end_right, m.end_left, {0, -1, 0.3});
}

// Gill slits: the underside grid quads nearest the slits' places, with their mirror images. Each
// is one quad, rimmed by four edges, and together they are the body's openings.
static_assert(agreed::opening_edges == 4, "a slit is one grid quad");
void cut_slits(builder &b, const anatomy &s, const grids &g) {
    mesh &m = b.m;
    if (2 * static_cast<int>(s.slits.size()) != agreed::openings)
        throw failure("the body has " + std::to_string(agreed::openings) + " openings, so " +
                      std::to_string(agreed::openings / 2) + " slits a side, not " + std::to_string(s.slits.size()));
    const int n = g.n;
    std::vector<std::array<int, 2>> cells;
    for (const vec2 &want : s.slits) {
        double best = INFINITY;
        std::array<int, 2> pick{-1, -1};
        for (int i = 1; i < n - 1; ++i)
            for (int j = 1; j < i; ++j) {
                bool near_other = false;
                for (const auto &c : cells) near_other |= std::abs(c[0] - i) <= 1 && std::abs(c[1] - j) <= 1;
                if (near_other) continue;
                vec centre{0, 0, 0};
                for (int v : {g.at(i, j), g.at(i + 1, j), g.at(i + 1, j + 1), g.at(i, j + 1)})
                    centre += 0.25 * m.p[g.under[v]];
                const double d = std::hypot(centre.x - want.x, centre.z - want.y);
                if (centre.x > 1 && d < best) best = d, pick = {i, j};
            }
        if (pick[0] < 0) throw failure("no underside quad for a gill slit");
        cells.push_back(pick);
    }
    std::vector<std::array<int, 4>> rims;
    for (const auto &c : cells)
        for (const auto &ij : {c, std::array<int, 2>{c[1], c[0]}}) {
            const int i = ij[0], j = ij[1];
            rims.push_back(
                {g.under[g.at(i, j)], g.under[g.at(i + 1, j)], g.under[g.at(i + 1, j + 1)], g.under[g.at(i, j + 1)]});
        }
    std::vector<triangle> kept;
    for (const triangle &t : m.t) {
        bool in_slit = false;
        for (const auto &r : rims) {
            int inside = 0;
            for (int v : t) inside += std::count(r.begin(), r.end(), v) > 0;
            in_slit |= inside == 3;
        }
        if (!in_slit) kept.push_back(t);
    }
    m.t = kept;
    m.slits = rims;
}

// Drops the vertices the hole took and makes the indices dense.
void compact(builder &b) {
    mesh &m = b.m;
    std::vector<int> to(m.p.size(), -1);
    mesh out;
    for (size_t v = 0; v < m.p.size(); ++v)
        if (!b.dropped[v]) to[v] = static_cast<int>(out.p.size()), out.p.push_back(m.p[v]);
    for (size_t v = 0; v < m.p.size(); ++v)
        if (!b.dropped[v]) out.partner.push_back(to[m.partner[v]]);
    for (const triangle &t : m.t) out.t.push_back({to[t[0]], to[t[1]], to[t[2]]});
    for (const auto &r : m.rings) {
        out.rings.emplace_back();
        for (int v : r) out.rings.back().push_back(to[v]);
    }
    for (const auto &r : m.slits) out.slits.push_back({to[r[0]], to[r[1]], to[r[2]], to[r[3]]});
    out.snout = to[m.snout], out.end_left = to[m.end_left], out.end_right = to[m.end_right];
    m = out;
}

}  // namespace

int disc_vertices(int n, int rim_rows) { return 2 * (n + 1) * (n + 1) + 4 * n * rim_rows - (rim_rows + 2); }

tail_rings tail_plan(int disc) {
    const int left = agreed::body_vertices - disc;
    // A point closes the tail where the count is odd, a ridge of two where it is even; then as few
    // wide rings as the count allows, at least one, and at least two narrow ones at the end.
    const int end = left % 2 ? 1 : 2, rings = left - end;
    for (int wide = 1; wide * kWide <= rings; ++wide)
        if ((rings - wide * kWide) % kNarrow == 0 && rings - wide * kWide >= 2 * kNarrow) {
            std::vector<int> sizes(wide, kWide);
            sizes.insert(sizes.end(), (rings - wide * kWide) / kNarrow, kNarrow);
            return {sizes, end};
        }
    throw failure("the body must have " + std::to_string(agreed::body_vertices) + " vertices: the disc takes " +
                  std::to_string(disc) + ", which leaves " + std::to_string(left) +
                  " for the tail, not rings of 12 and at least two of 10 and its end");
}

mesh build_body(const anatomy &s, const knobs &k) {
    builder b;
    const std::vector<vec2> outline = outline_polygon(s);
    const grids g = lay_grids(b, s, k, outline);
    const std::vector<std::vector<int>> loops = lay_rim(b, s, k, g);
    const int n = g.n, rows = s.rim_rows;
    b.m.snout = loops[(rows + 1) / 2][0];
    // The hole at the root: the grids' corner and its rim column go, and their neighbours ring it.
    const int root = 2 * n;
    for (const auto &l : loops) b.dropped[l[root]] = true;
    face_grids(b, g, n - 1, n - 1);
    face_rim(b, loops, root);
    std::vector<int> hole{g.top[g.at(n - 1, n - 1)]};
    for (const auto &l : loops) hole.push_back(l[root + 1]);
    hole.push_back(g.under[g.at(n - 1, n - 1)]);
    for (size_t r = loops.size(); r-- > 0;) hole.push_back(loops[r][root - 1]);
    lay_tail(b, s, hole, tail_plan(disc_vertices(n, rows)));
    cut_slits(b, s, g);
    compact(b);
    if (static_cast<int>(b.m.p.size()) != agreed::body_vertices)
        throw failure("the body has " + std::to_string(b.m.p.size()) + " vertices, not " +
                      std::to_string(agreed::body_vertices));
    return b.m;
}

eye build_eye() {
    eye e;
    const int rings = 8, seg = 14;
    e.p.push_back({0, 0, -1});
    for (int r = 1; r <= rings; ++r) {
        const double th = pi * r / (rings + 1);
        for (int k = 0; k < seg; ++k) {
            const double ps = 2 * pi * k / seg;
            e.p.push_back({std::sin(th) * std::cos(ps), std::sin(th) * std::sin(ps), -std::cos(th)});
        }
    }
    e.p.push_back({0, 0, 1});
    const int last_pole = static_cast<int>(e.p.size()) - 1;
    auto at = [&](int r, int k) { return 1 + (r - 1) * seg + (k % seg); };
    for (int k = 0; k < seg; ++k) e.t.push_back({0, at(1, k + 1), at(1, k)});
    for (int r = 1; r < rings; ++r)
        for (int k = 0; k < seg; ++k) {
            e.t.push_back({at(r, k), at(r, k + 1), at(r + 1, k + 1)});
            e.t.push_back({at(r, k), at(r + 1, k + 1), at(r + 1, k)});
        }
    for (int k = 0; k < seg; ++k) e.t.push_back({at(rings, k), at(rings, k + 1), last_pole});
    // The samples fall short of the unit sphere's widest points: stretch them to fill the box.
    vec lo{INFINITY, INFINITY, INFINITY}, hi = -lo;
    for (const vec &p : e.p) lo = glm::min(lo, p), hi = glm::max(hi, p);
    for (vec &p : e.p) p = agreed::eye_lo + (p - lo) / (hi - lo) * (agreed::eye_hi - agreed::eye_lo);
    return e;
}

std::vector<vec> vertex_normals(const std::vector<vec> &p, const std::vector<triangle> &t) {
    std::vector<vec> n(p.size(), vec{0, 0, 0});
    for (const triangle &f : t) {
        const vec u = glm::normalize(glm::cross(p[f[1]] - p[f[0]], p[f[2]] - p[f[0]]));
        for (int k = 0; k < 3; ++k) {
            const vec e1 = p[f[(k + 1) % 3]] - p[f[k]], e2 = p[f[(k + 2) % 3]] - p[f[k]];
            n[f[k]] += std::acos(std::clamp(glm::dot(e1, e2) / (glm::length(e1) * glm::length(e2)), -1.0, 1.0)) * u;
        }
    }
    for (vec &v : n) v = glm::normalize(v);
    return n;
}

}  // namespace gen
