// Computes the shape figures of a triangle-mesh model (see figures.h).
#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <utility>

namespace figures {
namespace {

// Leaves the square root out, so nearest() takes one root per search and the duplicate test can
// compare with exactly zero.
double dist2(const double *a, const double *b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// Union-find lookup that also shortens the chain it walks, which is why parent is not const: each
// step points v at its grandparent. With 3->2->1->0, find(3) makes 3 point at 1, moves to 1 and
// returns 0.
int find(std::vector<int> &parent, int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
}

// Nearest distance from point p to any vertex of the list.
double nearest(const tables &t, const double *p, const std::vector<int> &among) {
    // Starting at infinity means an empty list gives infinity, not a distance of zero.
    double best = INFINITY;
    for (int j : among) best = std::min(best, dist2(p, t.vertex[j]));
    return std::sqrt(best);
}

}  // namespace

report measure(const tables &t) {
    report r;
    // Whole triangles only: one or two left-over indices are still checked in the corner loop
    // below but form no face.
    const int nt = t.index_count / 3;
    // Tests the position index alone; normal indices have their own range check where they are
    // used.
    auto valid = [&](int k) { return t.vidx[k] >= 0 && t.vidx[k] < t.vertex_count; };

    std::vector<char> pos_used(t.vertex_count, 0), nor_used(t.normal_count, 0);
    for (int k = 0; k < t.index_count; ++k) {
        const int v = t.vidx[k], n = t.nidx[k];
        // A corner with either index bad is counted once and marks neither table entry as used.
        if (v < 0 || v >= t.vertex_count || n < 0 || n >= t.normal_count) {
            ++r.indices_out_of_range;
            continue;
        }
        pos_used[v] = 1;
        nor_used[n] = 1;
        if (v != n) ++r.nidx_differs;
    }
    r.unused_positions = static_cast<int>(std::count(pos_used.begin(), pos_used.end(), 0));
    r.unused_normals = static_cast<int>(std::count(nor_used.begin(), nor_used.end(), 0));

    for (int i = 0; i < t.normal_count; ++i) {
        const double *n = t.normal[i];
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Takes deviations on both sides of 1: lengths 0.98 and 1.01 give 0.02.
        r.worst_normal_length_error = std::max(r.worst_normal_length_error, std::fabs(len - 1));
    }
    for (int i = 0; i < t.uv_count; ++i)
        if (t.uv[i][0] != 0.0 || t.uv[i][1] != 0.0) ++r.nonzero_uv;

    // Winding, repeated corners and edge use.
    std::map<std::pair<int, int>, int> edge_use;
    for (int f = 0; f < nt; ++f) {
        const int *c = t.vidx + 3 * f;
        if (!valid(3 * f) || !valid(3 * f + 1) || !valid(3 * f + 2)) continue;
        // Such a triangle has no area and so no facing; skipping it also keeps its edges out of
        // edge_use. The pieces below still include it.
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
            ++r.repeated_corner;
            continue;
        }
        const double *a = t.vertex[c[0]], *b = t.vertex[c[1]], *d = t.vertex[c[2]];
        const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
        // The cross product's direction follows the corner order: corners (0,0,0), (1,0,0),
        // (0,1,0) give (0,0,1).
        const double cr[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        double dot = 0;
        for (int k = 0; k < 3; ++k) {
            const int ni = t.nidx[3 * f + k];
            if (ni < 0 || ni >= t.normal_count) continue;
            for (int e = 0; e < 3; ++e) dot += cr[e] * t.normal[ni][e];
        }
        // The face must agree with the sum of its corners' stored normals. Written as a negation
        // so that a zero or NaN sum counts as wrong too.
        if (!(dot > 0)) ++r.wrong_winding;
        for (int k = 0; k < 3; ++k) {
            const int p = c[k], q = c[(k + 1) % 3];
            // The smaller index goes first, so 5-2 in one triangle and 2-5 in its neighbour share
            // the key (2, 5).
            ++edge_use[{std::min(p, q), std::max(p, q)}];
        }
    }
    for (const auto &e : edge_use) {
        if (e.second == 1)
            ++r.edges_of_one;
        else if (e.second == 2)
            ++r.edges_of_two;
        else
            ++r.edges_of_more;
    }

    // Bounds, mean, radius.
    for (int e = 0; e < 3; ++e) {
        r.lo[e] = INFINITY;
        r.hi[e] = -INFINITY;
        r.mean[e] = 0;
    }
    for (int i = 0; i < t.vertex_count; ++i) {
        const double *p = t.vertex[i];
        for (int e = 0; e < 3; ++e) {
            r.lo[e] = std::min(r.lo[e], p[e]);
            r.hi[e] = std::max(r.hi[e], p[e]);
            r.mean[e] += p[e];
        }
        // The radius is measured from the origin, not from the mean.
        r.radius = std::max(r.radius, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    }
    for (int e = 0; e < 3; ++e) r.mean[e] /= t.vertex_count;

    // Duplicates and mirror symmetry: brute force is fine for a few thousand entries.
    std::vector<int> all(t.vertex_count);
    std::iota(all.begin(), all.end(), 0);
    for (int i = 0; i < t.vertex_count; ++i) {
        // Counts pairs, not vertices: three vertices at one point add 3.
        for (int j = i + 1; j < t.vertex_count; ++j)
            if (dist2(t.vertex[i], t.vertex[j]) == 0.0) ++r.duplicate_positions;
        const double m[3] = {-t.vertex[i][0], t.vertex[i][1], t.vertex[i][2]};
        // The search includes vertex i itself, so a vertex near the x = 0 plane can be its own
        // mirror: x = 0.00004 lies 0.00008 from its reflection and counts.
        const double d = nearest(t, m, all);
        if (d <= 0.0001) ++r.mirrored_positions;
        r.farthest_mirror = std::max(r.farthest_mirror, d);
    }

    // Pieces: vertices joined by triangles.
    std::vector<int> parent(t.vertex_count);
    std::iota(parent.begin(), parent.end(), 0);
    for (int f = 0; f < nt; ++f) {
        if (!valid(3 * f) || !valid(3 * f + 1) || !valid(3 * f + 2)) continue;
        const int a = find(parent, t.vidx[3 * f]);
        // Hangs the other corners' roots under a, which stays a root throughout, even when a
        // corner already belongs to it.
        for (int k = 1; k < 3; ++k) parent[find(parent, t.vidx[3 * f + k])] = a;
    }
    std::map<int, int> piece_of_root;
    for (int v = 0; v < t.vertex_count; ++v) {
        const int root = find(parent, v);
        auto it = piece_of_root.find(root);
        // Pieces are numbered by their lowest vertex. A vertex that no triangle joins becomes a
        // piece of its own.
        if (it == piece_of_root.end()) {
            it = piece_of_root.emplace(root, static_cast<int>(r.pieces.size())).first;
            piece p{};
            for (int e = 0; e < 3; ++e) {
                p.lo[e] = INFINITY;
                p.hi[e] = -INFINITY;
            }
            r.pieces.push_back(p);
        }
        piece &p = r.pieces[it->second];
        // v only rises, so each piece's vertex list comes out sorted, as ranges() needs.
        p.vertices.push_back(v);
        for (int e = 0; e < 3; ++e) {
            p.lo[e] = std::min(p.lo[e], t.vertex[v][e]);
            p.hi[e] = std::max(p.hi[e], t.vertex[v][e]);
        }
    }
    for (int f = 0; f < nt; ++f)
        if (valid(3 * f)) r.pieces[piece_of_root[find(parent, t.vidx[3 * f])]].triangles.push_back(f);
    // Both ends of an edge lie in the same piece, so looking up one of them is enough.
    for (const auto &e : edge_use)
        if (e.second == 1) ++r.pieces[piece_of_root[find(parent, e.first.first)]].open_edges;
    return r;
}

// Measures both ways, since a vertex of b with no partner in a would not show from a's side. An
// empty piece against a non-empty one gives infinity.
double mirror_gap(const tables &t, const piece &a, const piece &b) {
    double worst = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const piece &from = pass ? b : a, &to = pass ? a : b;
        for (int v : from.vertices) {
            const double m[3] = {-t.vertex[v][0], t.vertex[v][1], t.vertex[v][2]};
            worst = std::max(worst, nearest(t, m, to.vertices));
        }
    }
    return worst;
}

// Joins runs of consecutive numbers: 1, 2, 3, 7 becomes "1-3, 7". The input must be ascending; an
// empty list gives an empty string.
std::string ranges(const std::vector<int> &sorted) {
    std::string out;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(sorted[i]);
        if (j > i) out += "-" + std::to_string(sorted[j]);
        i = j + 1;
    }
    return out;
}

}  // namespace figures
