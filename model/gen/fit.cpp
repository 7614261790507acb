// Fitting the built ray to the model's agreed figures (see fit.h for which figures are agreed).
#include "model/gen/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>

#include "model/gen/failure.h"
#include "model/gen/figures.h"
#include "model/gen/mesh.h"
#include "model/gen/tables.h"

namespace gen {

namespace {

// The ray while it is fitted: the built mesh and what each step leaves for the next.
struct work {
    mesh m;
    std::set<int> end;      // the tail's end: its last two rings and the ridge, kept in mirror
    std::set<int> shifted;  // vertices the tail's bend moved
    std::array<int, 6> first{};
    int top = -1, last = -1;
    std::vector<std::string> *notes = nullptr;

    template <typename... A>
    void note(const char *format, A... args) {
        if (!notes) return;
        char buf[160];
        std::snprintf(buf, sizeof buf, format, args...);
        notes->push_back(buf);
    }
};

// Moves vertex v to `to`, dragging the neighbours that may move along, so the surface bends
// instead of spiking.
void drag(mesh &m, int v, vec to, const std::function<bool(int)> &may_move, double reach = 1.3) {
    const vec d = to - m.p[v], from = m.p[v];
    for (size_t u = 0; u < m.p.size(); ++u)
        if (static_cast<int>(u) != v && may_move(static_cast<int>(u))) {
            const double r = glm::length(m.p[u] - from) / reach;
            m.p[u] += std::exp(-r * r) * d;
        }
    m.p[v] = to;
}

// drag, on the side of the centre line that `may_move` allows, and then the mirror images of what
// moved take the same move, so the body stays its own mirror image there. Vertices on the centre
// plane (within 0.05 of it) are their own mirror images and are left as drag leaves them.
void drag_mirrored(mesh &m, int v, vec to, const std::function<bool(int)> &may_move) {
    drag(m, v, to, may_move);
    for (size_t u = 0; u < m.p.size(); ++u)
        if (std::fabs(m.p[u].x) > 0.05 && (static_cast<int>(u) == v || may_move(static_cast<int>(u))))
            m.p[m.partner[u]] = mirror(m.p[u]);
}

// A symmetric scale in x and an affine map in y bring the body to its bounds; the wing tip then
// takes its agreed place, with z chosen so it is the radius away, the wing around it following.
void fit_bounds(work &w, const anatomy &s) {
    mesh &m = w.m;
    double xmax = 0, ylo = INFINITY, yhi = -INFINITY;
    for (size_t v = 0; v < m.p.size(); ++v) {
        const vec &p = m.p[v];
        xmax = std::max(xmax, p.x);
        ylo = std::min(ylo, p.y);
        if (p.y > yhi) yhi = p.y, w.top = static_cast<int>(v);
    }
    w.note("raw x %.3f y %.3f .. %.3f", xmax, ylo, yhi);
    for (vec &p : m.p) {
        p.x *= agreed::x_max / xmax;
        p.y = agreed::y_min + (agreed::y_max - agreed::y_min) * (p.y - ylo) / (yhi - ylo);
    }
    // The wing tip, the rim's outermost vertex there, takes x_max and reaches the radius: it moves
    // out and along, ahead of the disc's middle or behind it as the shape has its tip.
    const double y = m.p[m.tip].y;
    const double z = std::copysign(1.0, s.outline.tip.y) *
                     std::sqrt(agreed::radius * agreed::radius - agreed::x_max * agreed::x_max - y * y);
    const vec tip{agreed::x_max, y, z};
    w.note("wing tip moved %.3f from %.3f %.3f %.3f", glm::length(m.p[m.tip] - tip), m.p[m.tip].x, m.p[m.tip].y,
           m.p[m.tip].z);
    drag_mirrored(m, m.tip, tip, [&](int u) { return m.p[u].x > 0.5 && u != w.top; });
    for (size_t u = 0; u < m.p.size(); ++u)
        if (m.p[u].x > agreed::x_max) m.p[u].x = agreed::x_max, m.p[m.partner[u]] = mirror(m.p[u]);
    m.p[w.top].y = m.p[m.partner[w.top]].y = agreed::y_max;
    // The head's foremost vertex takes the agreed front with the skin around it, so it stays
    // rounded: the snout's tip on the centre line, or the tips of a pair of head fins, moved alike.
    int front = 0;
    for (size_t v = 0; v < m.p.size(); ++v)
        if (m.p[v].z < m.p[front].z || (m.p[v].z == m.p[front].z && m.p[v].x > m.p[front].x))
            front = static_cast<int>(v);
    const vec foremost = m.p[front];
    w.note("front moved %.3f", agreed::z_min - foremost.z);
    // The +x side and the centre line move; the -x side copies them.
    drag_mirrored(m, front, {foremost.x, foremost.y, agreed::z_min},
                  [&](int u) { return m.p[u].x >= 0 && m.p[u].z < foremost.z + 3; });
}

// The tail bends a little to the right: the body's only asymmetry. Whole mirror pairs (or
// centre-plane vertices) ahead of its end and near the centre line are shifted, taken from the
// back forward, until the agreed number of positions has lost its mirror image; the wing tips,
// as far back as the tail's middle, stay as they are.
void bend_tail(work &w, const knobs &k) {
    mesh &m = w.m;
    const int unmatched_goal = agreed::vertices - agreed::mirrored;
    const int nv = static_cast<int>(m.p.size());
    std::vector<int> order(nv);
    for (int v = 0; v < nv; ++v) order[v] = v;
    std::stable_sort(order.begin(), order.end(), [&](int a, int c) { return m.p[a].z > m.p[c].z; });
    // The last entry's place, and its mirror image, is left for pin_last: the column through it,
    // top and underside, however far the underside lies from it before the pinning.
    const vec2 last{std::fabs(agreed::last_position.x), agreed::last_position.z};
    int unmatched = 0;
    for (int v : order) {
        if (unmatched == unmatched_goal) break;
        if (w.shifted.count(v) || w.end.count(v) || std::fabs(m.p[v].x) > 14) continue;
        if (glm::length(vec2(std::fabs(m.p[v].x), m.p[v].z) - last) < 2) continue;
        const int size = m.partner[v] == v ? 1 : 2;
        if (unmatched + size > unmatched_goal) continue;
        w.shifted.insert({v, m.partner[v]});
        unmatched += size;
    }
    double zfront = INFINITY, zback = -INFINITY;
    for (int v : w.shifted) zfront = std::min(zfront, m.p[v].z), zback = std::max(zback, m.p[v].z);
    for (int v : m.rings.front()) zfront = std::max(zfront, m.p[v].z);
    w.note("the tail's bend from z %.2f to %.2f", zfront, zback);
    // The tail sways to the right, growing smoothly from where it leaves the disc to its last
    // shifted ring; the shifted part of the disc ahead of it moves by the share `sway` of that.
    for (int v : w.shifted) {
        const double t = std::clamp((m.p[v].z - zfront) / (zback - zfront), 0.0, 1.0);
        const double rise = std::sin(pi / 2 * t);
        m.p[v].x += k.bend * (k.sway + (1 - k.sway) * rise * rise);
    }
}

// The first entries: the column of the tail's last two rings nearest the agreed positions, which
// then take them exactly, the rest of the end following and kept in mirror.
void pin_first(work &w) {
    mesh &m = w.m;
    const std::vector<int> &a = m.rings[m.rings.size() - 2], &b = m.rings.back();
    const int n = static_cast<int>(b.size());
    double best = INFINITY;
    int col = -1;
    for (int j = n / 2 + 2; j + 2 < n; ++j) {
        const double d = glm::length(m.p[a[j]] - agreed::first_positions[0]) +
                         glm::length(m.p[b[j + 1]] - agreed::first_positions[1]) +
                         glm::length(m.p[b[j]] - agreed::first_positions[2]);
        if (d < best) best = d, col = j;
    }
    w.first = {a[col], b[col + 1], b[col], a[col + 1], a[col - 1], b[col - 1]};
    const std::set<int> pinned{w.first[0], w.first[1], w.first[2]};
    for (int k = 0; k < 3; ++k) {
        const int v = w.first[k];
        w.note("first position %d moved %.3f", k, glm::length(agreed::first_positions[k] - m.p[v]));
        drag_mirrored(m, v, agreed::first_positions[k],
                      [&](int u) { return w.end.count(u) && m.p[u].x > 0.05 && !pinned.count(u); });
    }
    m.p[m.end_left].z = m.p[m.end_right].z = agreed::z_max;
}

// The last entry: the body vertex nearest its agreed place, dragged there with its neighbours on
// the -x side, which the +x side then copies.
void pin_last(work &w) {
    mesh &m = w.m;
    auto fixed = [&](int v) {
        return w.shifted.count(v) || w.end.count(v) || v == m.tip || m.partner[v] == m.tip || v == w.top ||
               m.partner[v] == w.top;
    };
    double best = INFINITY;
    for (size_t v = 0; v < m.p.size(); ++v) {
        if (fixed(static_cast<int>(v))) continue;
        const double d = glm::length(m.p[v] - agreed::last_position);
        if (d < best) best = d, w.last = static_cast<int>(v);
    }
    w.note("last position moved %.3f", best);
    drag_mirrored(m, w.last, agreed::last_position, [&](int u) { return !fixed(u) && m.p[u].x < -0.5; });
}

// The tables of `o` in the form the figures code reads; it keeps the copies they point into.
struct as_tables {
    std::vector<double> v, n, uv;
    figures::tables t;

    explicit as_tables(const model &o) : uv(2 * o.pos.size(), 0.0) {
        for (const vec &p : o.pos) v.insert(v.end(), {p.x, p.y, p.z});
        for (const vec &q : o.nor) n.insert(n.end(), {q.x, q.y, q.z});
        const int count = static_cast<int>(o.pos.size());
        t = {reinterpret_cast<const double(*)[3]>(v.data()),
             count,
             reinterpret_cast<const double(*)[3]>(n.data()),
             count,
             reinterpret_cast<const double(*)[2]>(uv.data()),
             count,
             o.idx.data(),
             o.idx.data(),
             static_cast<int>(o.idx.size())};
    }
};

figures::report measure(const model &o) { return figures::measure(as_tables(o).t); }

// Solves g(x) = 0 for x in [lo, hi] by bisection; stops, naming `what`, when g keeps one sign
// over the bracket, for then no value in it meets the figure.
double bisect(const char *what, double lo, double hi, const std::function<double(double)> &g) {
    double glo = g(lo);
    const double ghi = g(hi);
    if ((glo < 0) == (ghi < 0)) {
        char why[200];
        std::snprintf(why, sizeof why, "no %s from %g to %g meets its figure: they miss it by %g and %g", what, lo, hi,
                      glo, ghi);
        throw failure(why);
    }
    for (int it = 0; it < 40; ++it) {
        const double mid = (lo + hi) / 2, gm = g(mid);
        if ((gm < 0) == (glo < 0))
            lo = mid, glo = gm;
        else
            hi = mid;
    }
    return (lo + hi) / 2;
}

}  // namespace

figures::quality measure_quality(const model &o) { return figures::measure_quality(as_tables(o).t); }

std::vector<std::string> broken_figures(const model &o) { return figures::agreed_misses(as_tables(o).t); }

model assemble(const anatomy &shape, const layout &l, const knobs &k, std::vector<std::string> *notes) {
    const anatomy &s = shape;
    work w;
    w.notes = notes;
    w.m = build_body(s, l, k);
    for (size_t r = w.m.rings.size() - 2; r < w.m.rings.size(); ++r)
        w.end.insert(w.m.rings[r].begin(), w.m.rings[r].end());
    w.end.insert({w.m.end_left, w.m.end_right});
    fit_bounds(w, s);
    bend_tail(w, k);
    pin_first(w);
    pin_last(w);
    fitted f;
    f.p = w.m.p;
    f.t = w.m.t;
    f.n = vertex_normals(f.p, f.t);
    smooth_normals(f.t, f.p, f.n, shape.shading.rounds, shape.shading.most_gap);
    for (int j = 0; j < 3; ++j) f.n[w.first[j]] = agreed::first_normals[j];
    f.first = w.first;
    f.last = w.last;
    f.e = build_eye();
    f.eye_n = vertex_normals(f.e.p, f.e.t);
    return order_tables(f);
}

knobs solve(const anatomy &shape, const layout &l) {
    // Each knob, the range it may take and how far the tables then miss its figure.
    struct knob {
        const char *name;
        double knobs::*value;
        double lo, hi;
        double (*miss)(const figures::report &);
    };
    const knob plan[] = {
        {"lean", &knobs::lean, -2.0, 2.0, [](const figures::report &r) { return r.mean[2] - agreed::mean[2]; }},
        {"tip_y", &knobs::tip_y, -14.0, -8.0, [](const figures::report &r) { return r.mean[1] - agreed::mean[1]; }},
        {"bend", &knobs::bend, 0.05, 1.5,
         [](const figures::report &r) { return r.farthest_mirror - agreed::farthest_mirror; }},
        {"sway", &knobs::sway, 0.0, 0.6, [](const figures::report &r) { return agreed::mean[0] - r.mean[0]; }},
    };
    knobs k;
    // The knobs move each other's figures a little: three rounds settle them.
    for (int round = 0; round < 3; ++round)
        for (const knob &c : plan)
            k.*c.value = bisect(c.name, c.lo, c.hi, [&](double v) {
                knobs g = k;
                g.*c.value = v;
                return c.miss(measure(assemble(shape, l, g)));
            });
    return k;
}

}  // namespace gen
