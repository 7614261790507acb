// Delaunay triangulation by Bowyer and Watson's insertion (see delaunay.h).
#include "model/gen/delaunay.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace gen {

// Works in coordinates relative to a, so the two equal-distance equations reduce to a two by two
// system with d as its determinant. For a (0, 0), b (2, 0), c (0, 2): d is 8, uu and vv are 4, and
// the centre comes out at (1, 1). Corners on one line make d zero, so the three must span an area.
glm::dvec2 circumcentre(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c) {
    const glm::dvec2 u = b - a, v = c - a;
    const double d = 2 * (u.x * v.y - u.y * v.x);
    const double uu = glm::dot(u, u), vv = glm::dot(v, v);
    return a + glm::dvec2((v.y * uu - u.y * vv) / d, (u.x * vv - v.x * uu) / d);
}

std::vector<std::array<int, 3>> delaunay(const std::vector<glm::dvec2> &points) {
    struct tri {
        std::array<int, 3> v;
        glm::dvec2 centre;
        double r2;
    };
    std::vector<glm::dvec2> p = points;
    // Counted before the helper corners are appended, so an index of n or more marks one of them.
    const int n = static_cast<int>(p.size());
    // A triangle far around every point, its corners dropped at the end.
    glm::dvec2 lo = p[0], hi = p[0];
    for (const auto &q : p) lo = glm::min(lo, q), hi = glm::max(hi, q);
    const glm::dvec2 mid = 0.5 * (lo + hi);
    const double size = 20 * std::max(hi.x - lo.x, hi.y - lo.y) + 1;
    p.push_back(mid + glm::dvec2(-size, -size));
    p.push_back(mid + glm::dvec2(size, -size));
    p.push_back(mid + glm::dvec2(0, size));
    auto make = [&](int a, int b, int c) {
        const glm::dvec2 o = circumcentre(p[a], p[b], p[c]);
        return tri{{a, b, c}, o, glm::dot(p[a] - o, p[a] - o)};
    };
    std::vector<tri> tris{make(n, n + 1, n + 2)};
    for (int i = 0; i < n; ++i) {
        // The triangles whose circles hold the new point go; the hole's edges, those of one of
        // them only, fan out from it.
        std::map<std::pair<int, int>, int> edges;
        std::vector<tri> kept;
        for (const tri &t : tris) {
            const glm::dvec2 d = p[i] - t.centre;
            // The slack counts a point lying on a circle as outside it, so cocircular points leave
            // the earlier triangle standing.
            if (glm::dot(d, d) < t.r2 * (1 - 1e-12)) {
                for (int k = 0; k < 3; ++k) {
                    const int a = t.v[k], b = t.v[(k + 1) % 3];
                    // The triangles share one winding, so an edge between two removed ones turns
                    // up once in each direction and cancels; what stays is the hole's border.
                    const auto back = edges.find({b, a});
                    if (back != edges.end())
                        edges.erase(back);
                    else
                        edges[{a, b}] = 1;
                }
            } else {
                kept.push_back(t);
            }
        }
        // Each border edge keeps its direction, so the fan's triangles keep the common winding.
        for (const auto &e : edges) kept.push_back(make(e.first.first, e.first.second, i));
        tris = std::move(kept);
    }
    std::vector<std::array<int, 3>> out;
    for (const tri &t : tris) {
        if (t.v[0] >= n || t.v[1] >= n || t.v[2] >= n) continue;
        std::array<int, 3> v = t.v;
        const glm::dvec2 u = p[v[1]] - p[v[0]], w = p[v[2]] - p[v[0]];
        // A negative cross product means clockwise; swapping two corners turns it round.
        if (u.x * w.y - u.y * w.x < 0) std::swap(v[1], v[2]);
        out.push_back(v);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace gen
