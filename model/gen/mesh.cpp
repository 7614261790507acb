// The ray's triangle mesh over its shape (see mesh.h).
#include "model/gen/mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "model/gen/agreed.h"
#include "model/gen/delaunay.h"
#include "model/gen/failure.h"

namespace gen {

namespace {

constexpr int kRimRows = 2;  // a rim of three faces over the half round: no turn between them over 60 degrees

// The wing's width measured along its middle surface: the disc is triangulated in (u, z), with u
// this width, so that triangles keep their shape where the wing is steep.
struct unrolling {
    std::vector<double> x, u;
    explicit unrolling(const anatomy &s) {
        const double step = 0.01;
        double at = 0, along = 0, y = middle(s, {0, 0});
        for (; at <= s.outline.tip.x + 2; at += step) {
            x.push_back(at), u.push_back(along);
            const double next = middle(s, {at + step, 0});
            along += std::hypot(step, next - y);
            y = next;
        }
    }
    static double across(const std::vector<double> &from, const std::vector<double> &to, double v) {
        const double a = std::fabs(v);
        const size_t k =
            std::min<size_t>(from.size() - 2, std::upper_bound(from.begin(), from.end(), a) - from.begin() - 1);
        const double t = (a - from[k]) / (from[k + 1] - from[k]);
        return std::copysign(to[k] + t * (to[k + 1] - to[k]), v);
    }
    vec2 unroll(vec2 p) const { return {across(x, u, p.x), p.y}; }
    vec2 roll(vec2 p) const { return {across(u, x, p.x), p.y}; }
};

// Points along a polyline at the spacing `spacing` asks for where they are, and closer where it
// bends, so that it turns by no more than about 30 degrees between two points; both ends included.
std::vector<vec2> spaced_along(const std::vector<vec2> &line, const std::function<double(vec2)> &spacing) {
    constexpr double most_turn = 30 * pi / 180;
    std::vector<double> steps{0};
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        const vec2 d = line[i + 1] - line[i];
        double turn = 0;
        if (i > 0) {
            const vec2 e = line[i] - line[i - 1];
            turn = std::fabs(std::atan2(e.x * d.y - e.y * d.x, glm::dot(e, d)));
        }
        steps.push_back(steps.back() +
                        std::max(glm::length(d) / spacing(0.5 * (line[i] + line[i + 1])), turn / most_turn));
    }
    const int n = std::max(1, static_cast<int>(std::lround(steps.back())));
    std::vector<vec2> out{line.front()};
    size_t k = 0;
    for (int i = 1; i < n; ++i) {
        const double want = steps.back() * i / n;
        while (steps[k + 1] < want) ++k;
        const double t = (want - steps[k]) / (steps[k + 1] - steps[k]);
        out.push_back(line[k] + t * (line[k + 1] - line[k]));
    }
    out.push_back(line.back());
    return out;
}

bool inside(const std::vector<vec2> &poly, vec2 p) {
    bool in = false;
    for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
            p.x < poly[j].x + (poly[i].x - poly[j].x) * (p.y - poly[j].y) / (poly[i].y - poly[j].y))
            in = !in;
    return in;
}

// The half disc (x >= 0) triangulated: the boundary's points first, then the inner ones.
struct half_disc {
    std::vector<vec2> p;  // unrolled
    std::vector<triangle> t;
};

// The triangles of the points' Delaunay triangulation that lie inside the boundary (the first
// `rim` points, in order round it).
std::vector<triangle> inner_triangles(const std::vector<vec2> &p, size_t rim) {
    const std::vector<vec2> boundary(p.begin(), p.begin() + static_cast<long>(rim));
    std::vector<triangle> kept;
    for (const triangle &t : delaunay(p))
        if (inside(boundary, (p[t[0]] + p[t[1]] + p[t[2]]) / 3.0)) kept.push_back(t);
    return kept;
}

// Fills the boundary with `count` inner points: each goes where the triangles are largest for the
// edge length wanted there, and then the points push each other apart until the edges are about as
// long as wanted everywhere.
half_disc fill(const std::vector<vec2> &boundary, int count, const std::function<double(vec2)> &wanted) {
    half_disc h;
    h.p = boundary;
    const size_t rim = boundary.size();
    // An inner point keeps out of the circle on each boundary edge as its diameter, so that every
    // boundary edge stays an edge of the triangulation.
    auto room = [&](vec2 q) {
        if (!inside(boundary, q)) return false;
        for (size_t i = 0; i < rim; ++i)
            if (glm::dot(q - boundary[i], q - boundary[(i + 1) % rim]) <= 0) return false;
        return distance_to(boundary, q) > 0.4 * wanted(q);
    };
    for (int added = 0; added < count; ++added) {
        std::vector<std::pair<double, vec2>> places;
        for (const triangle &t : inner_triangles(h.p, rim)) {
            const vec2 a = h.p[t[0]], b = h.p[t[1]], c = h.p[t[2]], mid = (a + b + c) / 3.0;
            const vec2 o = circumcentre(a, b, c);
            const double ratio = glm::length(a - o) / wanted(mid);
            if (room(o))
                places.push_back({ratio, o});
            else if (room(mid))
                places.push_back({ratio, mid});
        }
        if (places.empty()) throw failure("the disc has no room for another inner point");
        h.p.push_back(std::max_element(places.begin(), places.end(), [](const auto &x, const auto &y) {
                          return x.first < y.first;
                      })->second);
    }
    for (int round = 0; round < 80; ++round) {
        h.t = inner_triangles(h.p, rim);
        std::set<std::pair<int, int>> edges;
        for (const triangle &t : h.t)
            for (int k = 0; k < 3; ++k) edges.insert(std::minmax(t[k], t[(k + 1) % 3]));
        double have = 0, want = 0;
        for (const auto &e : edges) {
            const vec2 d = h.p[e.first] - h.p[e.second];
            have += glm::dot(d, d);
            want += std::pow(wanted(0.5 * (h.p[e.first] + h.p[e.second])), 2);
        }
        // Edges aim a little longer than the points can fill, so that every edge pushes.
        const double scale = 1.2 * std::sqrt(have / want);
        std::vector<vec2> push(h.p.size(), vec2(0));
        for (const auto &e : edges) {
            const vec2 d = h.p[e.first] - h.p[e.second];
            const double len = glm::length(d), goal = scale * wanted(0.5 * (h.p[e.first] + h.p[e.second]));
            const vec2 f = std::max(0.0, goal - len) / len * d;
            push[e.first] += f, push[e.second] -= f;
        }
        for (size_t i = rim; i < h.p.size(); ++i) {
            const vec2 q = h.p[i] + 0.2 * push[i];
            if (room(q)) h.p[i] = q;
        }
    }
    h.t = inner_triangles(h.p, rim);
    std::set<std::pair<int, int>> edges;
    for (const triangle &t : h.t)
        for (int k = 0; k < 3; ++k) edges.insert({t[k], t[(k + 1) % 3]});
    for (size_t i = 0; i < rim; ++i)
        if (!edges.count({static_cast<int>(i), static_cast<int>((i + 1) % rim)}))
            throw failure("the disc's triangulation misses an edge of its outline near (" + std::to_string(h.p[i].x) +
                          ", " + std::to_string(h.p[i].y) + ")");
    std::vector<bool> used(h.p.size(), false);
    for (const triangle &t : h.t)
        for (int v : t) used[v] = true;
    if (std::count(used.begin(), used.end(), false))
        throw failure("a point of the disc's triangulation is in no triangle");
    return h;
}

// Where the tail's rings lie (z), for a tail whose first ring, at `first_z`, has the section
// `root`: ahead of the tail's last unit no farther apart than its spacing allows for their
// half-width, `intervals` of them (0: as many as that needs), evenly by that measure; then two
// in the last unit, the second ahead of the tip by 0.7 of its half-width, so that the faces that
// close it on the tip lean back 55 degrees and the tip's normal, along the tail, stays within 60
// of them.
std::vector<double> tail_ring_z(const anatomy &s, const section &root, double first_z, int intervals = 0) {
    const auto &t = s.tail;
    const double last_z = t.end - 1;
    constexpr int samples = 2000;
    const double dz = (last_z - first_z) / samples;
    std::vector<double> along{0};
    for (int i = 0; i < samples; ++i) {
        const double w = tail_section(s, root, first_z, first_z + (i + 0.5) * dz).half_width;
        along.push_back(along.back() + dz / std::min(t.most_spacing, t.spacing * w));
    }
    const int n = intervals > 0 ? intervals : std::max(1, static_cast<int>(std::ceil(along.back())));
    std::vector<double> z{first_z};
    for (int r = 1, k = 0; r < n; ++r) {
        const double want = along.back() * r / n;
        while (along[k + 1] < want) ++k;
        z.push_back(first_z + (k + (want - along[k]) / (along[k + 1] - along[k])) * dz);
    }
    z.push_back(last_z);
    z.push_back(t.end - 0.5);
    double end = t.end - 0.1;
    for (int i = 0; i < 8; ++i) end = t.end - 0.7 * tail_section(s, root, first_z, end).half_width;
    z.push_back(end);
    return z;
}

// The tail's ring sizes, root to tip, from the shape alone (its root's section guessed from the
// rim's thickness there): the first as large as the hole's edge is, the rest the whip's.
std::vector<int> tail_plan(const anatomy &s) {
    const vec2 root{0, s.outline.trailing_edge.back().y};
    const double half = margin(s, root);
    const section guess{middle(s, root), 1.4, half};
    const size_t rings = tail_ring_z(s, guess, root.y + half * s.body.rim_bulge + s.tail.first_ring_behind).size();
    std::vector<int> sizes(rings, s.tail.ring_size);
    sizes[0] += 2;
    return sizes;
}

}  // namespace

layout lay_out(const anatomy &s) {
    const unrolling un(s);
    auto real = [&](vec2 q) { return un.roll(q); };
    auto wanted = [&](vec2 q) { return edge_length(s, real(q)); };
    const half_outline half = outline_half(s);
    // The outline's vertices: no farther apart than the rim's thickness allows, the tip one of them.
    auto rim_spacing = [&](vec2 q) { return std::min(wanted(q), s.mesh.rim_aspect * margin(s, real(q))); };
    std::vector<vec2> lead, trail;
    for (int i = 0; i <= half.tip; ++i) lead.push_back(un.unroll(half.p[i]));
    for (size_t i = half.tip; i < half.p.size(); ++i) trail.push_back(un.unroll(half.p[i]));
    std::vector<vec2> edge = spaced_along(lead, rim_spacing);
    const std::vector<vec2> back = spaced_along(trail, rim_spacing);
    edge.insert(edge.end(), back.begin() + 1, back.end());
    const vec2 mouth = edge.front(), root = edge.back();
    // The centre line comes close to the root, so that the tail's hole, which its first point
    // rims on the top and the underside, is about as long as it is wide.
    std::vector<vec2> centre_line;
    for (int i = 0; i <= 400; ++i) centre_line.push_back(root + (mouth - root) * (i / 400.0));
    std::vector<vec2> centre =
        spaced_along(centre_line, [&](vec2 q) { return std::min(wanted(q), 1.0 + 0.6 * glm::length(q - root)); });
    // The boundary of the half disc: the outline from the mouth round to the root, then the centre
    // line back to the mouth.
    std::vector<vec2> boundary = edge;
    boundary.insert(boundary.end(), centre.begin() + 1, centre.end() - 1);
    const int outline_half_count = static_cast<int>(edge.size()), on_centre = static_cast<int>(centre.size()) - 2;

    // The budget: the top and the underside each have every point, the rim's two rows one per
    // outline point, the hole takes the root's column of four, and the tail has the rest: its
    // rings (tail_plan), the first taking what the disc's count leaves over, and its tip.
    const int loop = 2 * outline_half_count - 2;
    const int fixed = 2 * (loop + on_centre) + kRimRows * loop - (kRimRows + 2);
    layout l;
    l.tail_rings = tail_plan(s);
    int tail_least = 1;
    for (int size : l.tail_rings) tail_least += size;
    const int inner = (agreed::body_vertices - tail_least - fixed) / 4;
    if (inner < 1) throw failure("the disc's outline takes too many vertices for the body's count");
    l.tail_rings.front() += agreed::body_vertices - fixed - 4 * inner - tail_least;

    const std::vector<vec2> polygon = outline_polygon(s);
    const half_disc h = fill(boundary, inner, wanted);
    // The whole disc: the half, then the mirror images of its points off the centre line.
    const int nh = static_cast<int>(h.p.size());
    l.p.resize(nh);
    l.partner.resize(nh);
    for (int i = 0; i < nh; ++i) {
        l.p[i] = real(h.p[i]);
        if (h.p[i].x == 0) l.p[i].x = 0;
        l.partner[i] = i;
    }
    for (int i = 0; i < nh; ++i)
        if (l.p[i].x != 0) {
            l.partner[i] = static_cast<int>(l.p.size());
            l.partner.push_back(i);
            l.p.push_back(mirror(l.p[i]));
        }
    for (const triangle &t : h.t) {
        l.t.push_back(t);
        l.t.push_back({l.partner[t[0]], l.partner[t[2]], l.partner[t[1]]});
    }
    for (int i = 0; i < outline_half_count; ++i) l.outline.push_back(i);
    for (int i = outline_half_count - 2; i > 0; --i) l.outline.push_back(l.partner[i]);
    l.root = outline_half_count - 1;
    l.edge.resize(l.p.size());
    std::vector<bool> on_outline(l.p.size(), false);
    for (int v : l.outline) on_outline[v] = true;
    for (size_t i = 0; i < l.p.size(); ++i) l.edge[i] = on_outline[i] ? 0.0 : distance_to(polygon, l.p[i]);
    return l;
}

namespace {

// The mesh while it is built: vertices may be dropped (the tail's hole) before the indices are
// made dense.
struct builder {
    mesh m;
    std::vector<bool> dropped;
    int add(const vec &p) {
        m.p.push_back(p);
        dropped.push_back(false);
        return static_cast<int>(m.p.size()) - 1;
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

    // A point and its mirror image (returned in *other); on x = 0 one vertex.
    int add_pair(const vec &p, int *other = nullptr) {
        if (p.x == 0) {
            if (other) *other = -1;
            return add(p);
        }
        const int v = add(p);
        const int w = add(mirror(p));
        if (other) *other = w;
        return v;
    }
};

// Triangulates the band from ring a to ring b (b further back), both in the same order round the
// tail from their tops. Where sizes differ, `nearest` steps along whichever ring makes the
// shorter new edge; otherwise whichever ring is behind in angle steps.
void band(builder &b, const std::vector<int> &ra, const std::vector<int> &rb, bool nearest = false) {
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
        bool step_b = j < nb && (i >= na || (j + 1.0) / nb <= (i + 1.0) / na);
        if (nearest && i < na && j < nb)
            step_b = glm::length(b.m.p[ra[i]] - b.m.p[rb[(j + 1) % nb]]) <=
                     glm::length(b.m.p[ra[(i + 1) % na]] - b.m.p[rb[j]]);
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

// A ring round the tail from its top, first towards -x.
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

// The tail from the hole's edge: rings of the layout's sizes, then the tip that closes it.
void lay_tail(builder &b, const anatomy &s, const std::vector<int> &hole, const std::vector<int> &planned) {
    mesh &m = b.m;
    std::vector<std::vector<int>> rings{hole};
    double z0 = -INFINITY;
    for (int v : hole) z0 = std::max(z0, m.p[v].z);
    // The tail leaves the disc as thick as the hole and, its first ring a little behind it, all but
    // as wide, so that it runs on from the disc's broad root and only then narrows to the whip.
    const auto &t = s.tail;
    double x_most = 0, y_lo = INFINITY, y_hi = -INFINITY;
    for (int v : hole)
        x_most = std::max(x_most, std::fabs(m.p[v].x)), y_lo = std::min(y_lo, m.p[v].y),
        y_hi = std::max(y_hi, m.p[v].y);
    const section root{0.5 * (y_lo + y_hi), x_most - t.first_ring_inset, 0.5 * (y_hi - y_lo)};
    const double z1 = z0 + t.first_ring_behind;
    // The first ring takes as many vertices as the hole has, so that it can follow its shape; what
    // the plan gave it beyond (or short of) that is shared by the second and third.
    std::vector<int> sizes = planned;
    const int extra = sizes[0] - static_cast<int>(hole.size());
    sizes[0] = static_cast<int>(hole.size());
    sizes[1] += extra - extra / 2, sizes[2] += extra / 2;
    if (sizes[2] < s.tail.ring_size) throw failure("the tail's hole has too many vertices for its first rings");
    const std::vector<double> zs = tail_ring_z(s, root, z1, static_cast<int>(sizes.size()) - 3);
    for (size_t k = 0; k < sizes.size(); ++k) {
        rings.push_back(tail_ring(b, tail_section(s, root, z1, zs[k]), sizes[k], zs[k]));
        // The first ring follows the hole's shape a little way behind it, partway to its own, so
        // the tail grows out of the body without a fold.
        if (k == 0)
            for (int j = 0; j < sizes[0]; ++j) {
                vec &p = m.p[rings.back()[j]];
                const vec &h = m.p[hole[j]];
                p = vec(h.x + t.first_ring_own * (p.x - h.x), h.y + t.first_ring_own * (p.y - h.y), p.z);
            }
        band(b, rings[rings.size() - 2], rings.back(), k == 0);
    }
    const std::vector<int> &last = rings.back();
    const int n = static_cast<int>(last.size());
    const int tip = b.add({0, root.y, t.end});
    const vec axis{0, root.y, m.p[last[0]].z};
    for (int j = 0; j < n; ++j) {
        const int v0 = last[j], v1 = last[(j + 1) % n];
        b.face(v0, v1, tip, 0.5 * (m.p[v0] + m.p[v1]) - axis);
    }
}

// The edge left where the dropped vertices' triangles went, as one loop from its top on the
// centre line, first towards -x.
std::vector<int> hole_loop(builder &b) {
    mesh &m = b.m;
    std::vector<triangle> kept;
    for (const triangle &t : m.t)
        if (!b.dropped[t[0]] && !b.dropped[t[1]] && !b.dropped[t[2]]) kept.push_back(t);
    m.t = kept;
    std::set<std::pair<int, int>> sides;
    for (const triangle &t : m.t)
        for (int k = 0; k < 3; ++k) sides.insert({t[k], t[(k + 1) % 3]});
    std::map<int, int> next;
    for (const auto &e : sides)
        if (!sides.count({e.second, e.first})) next[e.second] = e.first;
    int start = -1;
    for (const auto &e : next)
        if (m.p[e.first].x == 0 && (start < 0 || m.p[e.first].y > m.p[start].y)) start = e.first;
    if (start < 0) throw failure("the tail's hole has no top on the centre line");
    std::vector<int> loop{start};
    while (next.count(loop.back()) && next[loop.back()] != start) {
        loop.push_back(next[loop.back()]);
        if (loop.size() > next.size()) throw failure("the tail's hole is not one loop");
    }
    if (loop.size() != next.size()) {
        // Name an open edge that is not the hole's, so the shape can be mended there.
        const std::set<int> on(loop.begin(), loop.end());
        for (const auto &e : next)
            if (!on.count(e.first)) {
                const vec p = m.p[e.first];
                throw failure("the tail's hole is not one loop: " + std::to_string(next.size() - loop.size()) +
                              " open edges besides it, one at (" + std::to_string(p.x) + ", " + std::to_string(p.y) +
                              ", " + std::to_string(p.z) + ")");
            }
    }
    if (m.p[loop[1]].x > 0) std::reverse(loop.begin() + 1, loop.end());
    return loop;
}

// An opening's edge is the four outer edges of the two triangles it takes.
static_assert(agreed::opening_edges == 4, "an opening is two triangles that share an edge");

// An opening: the two triangles of one surface on either side of the inner edge nearest `where`,
// with its mirror image. No two openings share a vertex.
void cut_opening(builder &b, const layout &l, const std::vector<int> &surface, vec2 where, std::set<int> &used) {
    std::map<std::pair<int, int>, std::vector<int>> across;
    for (const triangle &t : l.t)
        for (int k = 0; k < 3; ++k) across[std::minmax(t[k], t[(k + 1) % 3])].push_back(t[(k + 2) % 3]);
    double best = INFINITY;
    std::array<int, 4> pick{-1, -1, -1, -1};
    for (const auto &e : across) {
        if (e.second.size() != 2) continue;
        const std::array<int, 4> q{e.first.first, e.second[0], e.first.second, e.second[1]};
        bool ok = true;
        for (int v : q) ok &= l.edge[v] > 0 && l.p[v].x > 0 && !used.count(v);
        if (!ok) continue;
        const double d = glm::length(0.5 * (l.p[q[0]] + l.p[q[2]]) - where);
        if (d < best) best = d, pick = q;
    }
    if (pick[0] < 0)
        throw failure("no place for an opening near (" + std::to_string(where.x) + ", " + std::to_string(where.y) +
                      ")");
    for (const std::array<int, 4> &q :
         {pick, std::array<int, 4>{l.partner[pick[0]], l.partner[pick[3]], l.partner[pick[2]], l.partner[pick[1]]}}) {
        std::array<int, 4> rim;
        for (int k = 0; k < 4; ++k) rim[k] = surface[q[k]], used.insert(q[k]);
        std::vector<triangle> kept;
        for (const triangle &t : b.m.t) {
            int in = 0;
            for (int v : t) in += std::count(rim.begin(), rim.end(), v) > 0;
            if (in < 3) kept.push_back(t);
        }
        b.m.t = kept;
    }
}

// Drops the vertices the hole took and makes the indices dense.
void compact(builder &b) {
    mesh &m = b.m;
    std::vector<int> to(m.p.size(), -1);
    mesh out;
    for (size_t v = 0; v < m.p.size(); ++v)
        if (!b.dropped[v]) to[v] = static_cast<int>(out.p.size()), out.p.push_back(m.p[v]);
    for (const triangle &t : m.t) out.t.push_back({to[t[0]], to[t[1]], to[t[2]]});
    m = out;
}

}  // namespace

mesh build_body(const anatomy &s, const layout &l, const eye_box &eye_at) {
    builder b;
    const int n = static_cast<int>(l.p.size());
    const std::vector<vec2> &q = l.p;
    std::vector<int> up(n, -1), down(n, -1);
    for (int i = 0; i < n; ++i) {
        if (q[i].x < 0) continue;
        vec t = top(s, eye_at, q[i], l.edge[i]), u = underside(s, eye_at, q[i], l.edge[i]);
        if (q[i].x == 0) t.x = u.x = 0;
        up[i] = b.add(t), down[i] = b.add(u);
    }
    for (int i = 0; i < n; ++i)
        if (q[i].x < 0) {
            const int j = l.partner[i];
            up[i] = b.add(mirror(b.m.p[up[j]]));
            down[i] = b.add(mirror(b.m.p[down[j]]));
        }

    // The rim: rows between the top's edge and the underside's, on a half-ellipse that stands out
    // past the outline; the +x half computed, the -x half its mirror image.
    const int loop = static_cast<int>(l.outline.size());
    std::vector<std::vector<int>> loops(kRimRows + 2, std::vector<int>(loop, -1));
    for (int m = 0; m < loop; ++m) {
        loops.front()[m] = up[l.outline[m]];
        loops.back()[m] = down[l.outline[m]];
    }
    std::vector<vec> outwards(loop);
    for (int m = 0; m <= l.root; ++m) {
        const vec2 p = q[l.outline[m]];
        const vec2 along = q[l.outline[(m + 1) % loop]] - q[l.outline[(m + loop - 1) % loop]];
        const vec normal = middle_normal(s, p);
        vec out{along.y, 0, -along.x};
        if (m == 0 || m == l.root) out.x = 0;
        out = glm::normalize(out - glm::dot(out, normal) * normal);
        outwards[m] = out, outwards[(loop - m) % loop] = mirror(out);
        const vec &top_edge = b.m.p[loops.front()[m]], &under_edge = b.m.p[loops.back()[m]];
        const double reach = glm::dot(top_edge - under_edge, normal) / 2;
        const vec centre = 0.5 * (top_edge + under_edge);
        for (int r = 1; r <= kRimRows; ++r) {
            const double phi = pi * r / (kRimRows + 1);
            vec v = centre + reach * std::cos(phi) * normal + s.body.rim_bulge * reach * std::sin(phi) * out;
            if (m == 0 || m == l.root) v.x = 0;
            int other;
            loops[r][m] = b.add_pair(v, &other);
            if (other >= 0) loops[r][loop - m] = other;
        }
    }
    for (size_t r = 0; r + 1 < loops.size(); ++r)
        for (int m = 0; m < loop; ++m) {
            const int m1 = (m + 1) % loop;
            const int a = loops[r][m], c = loops[r][m1], d = loops[r + 1][m1], e = loops[r + 1][m];
            b.quad(a, c, d, e, outwards[m] + outwards[m1]);
        }
    for (const triangle &t : l.t) {
        const vec normal = middle_normal(s, (q[t[0]] + q[t[1]] + q[t[2]]) / 3.0);
        b.face(up[t[0]], up[t[1]], up[t[2]], normal);
        b.face(down[t[0]], down[t[1]], down[t[2]], -normal);
    }

    // The hole at the root: the root's column goes, and the tail grows from its edge.
    for (const auto &r : loops) b.dropped[r[l.root]] = true;
    lay_tail(b, s, hole_loop(b), l.tail_rings);

    std::set<int> used;
    if (2 * static_cast<int>(s.head.openings.size()) != agreed::openings)
        throw failure("the body has " + std::to_string(agreed::openings) + " openings, so " +
                      std::to_string(agreed::openings / 2) + " under each eye, not " +
                      std::to_string(s.head.openings.size()));
    for (const vec2 &g : s.head.openings) cut_opening(b, l, up, s.head.eye + g, used);
    compact(b);
    if (static_cast<int>(b.m.p.size()) != agreed::body_vertices)
        throw failure("the body has " + std::to_string(b.m.p.size()) + " vertices, not " +
                      std::to_string(agreed::body_vertices));
    return b.m;
}

mesh build_eye(const eye_box &box) {
    mesh e;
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
    for (vec &p : e.p) p = box.centre + ((p - lo) / (hi - lo) * 2.0 - 1.0) * box.radii;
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

void smooth_normals(const std::vector<triangle> &t, const std::vector<vec> &p, std::vector<vec> &n, int rounds,
                    double most_degrees) {
    std::vector<std::set<int>> next(p.size());
    std::vector<std::vector<vec>> faces(p.size());
    for (const triangle &f : t) {
        const vec u = glm::normalize(glm::cross(p[f[1]] - p[f[0]], p[f[2]] - p[f[0]]));
        for (int k = 0; k < 3; ++k) {
            next[f[k]].insert({f[(k + 1) % 3], f[(k + 2) % 3]});
            faces[f[k]].push_back(u);
        }
    }
    const double least_cos = std::cos(glm::radians(most_degrees));
    auto within = [&](size_t v, const vec &m) {
        for (const vec &u : faces[v])
            if (glm::dot(u, m) < least_cos) return false;
        return true;
    };
    for (int r = 0; r < rounds; ++r) {
        std::vector<vec> out = n;
        for (size_t v = 0; v < p.size(); ++v) {
            if (next[v].empty()) continue;
            vec mean{0, 0, 0};
            for (int w : next[v]) mean += n[w];
            const vec want = glm::normalize(n[v] + mean / double(next[v].size()));
            // As far towards the mean as the faces allow: the largest share, found by halving.
            double lo = 0, hi = 1;
            if (within(v, want))
                lo = 1;
            else
                for (int step = 0; step < 20; ++step) {
                    const double mid = 0.5 * (lo + hi);
                    (within(v, glm::normalize(n[v] + mid * (want - n[v]))) ? lo : hi) = mid;
                }
            out[v] = glm::normalize(n[v] + lo * (want - n[v]));
        }
        n = out;
    }
}

}  // namespace gen
