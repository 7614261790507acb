// The ray's triangle mesh: the vertices and triangles laid over its shape, and the vertex budget
// that the agreed counts leave for each part.
//
// The body is one closed surface: the top and the underside, each an n x n grid over the outline,
// joined around the edge by a rounded rim of a few rows; at the disc's root a hole in the rim takes
// the tail, a tube of rings that ends in a short ridge; eight grid quads underneath are left out as
// gill slits. Every vertex on the +x side has its exact mirror image (`partner`).
#pragma once

#include <array>
#include <vector>

#include "model/gen/anatomy.h"

namespace gen {

using triangle = std::array<int, 3>;

struct mesh {
    std::vector<vec> p;
    std::vector<triangle> t;
    std::vector<int> partner;               // mirror image of each vertex (itself on x = 0)
    std::vector<std::vector<int>> rings;    // the tail's rings, from the hole's edge to its last ring
    std::vector<std::array<int, 4>> slits;  // each opening's edge, the +x one of each pair first
    int snout = -1, tip = -1;               // the rim's foremost vertex; the +x wing tip, which the fitting picks
    int end_left = -1, end_right = -1;      // what closes the tail: a point (both the same) or a ridge
};

// The tail's ring sizes, root to end, and the vertices that close its end (1, a point, or 2, a
// short ridge), that make the body `agreed::body_vertices` once the disc has `disc` vertices; a
// failure says why when no such rings exist.
struct tail_rings {
    std::vector<int> sizes;
    int end;
};
tail_rings tail_plan(int disc);

// Vertices of the disc for a grid of n and `rim_rows` rows, less those the tail's hole takes.
int disc_vertices(int n, int rim_rows);

// The body of shape `s`, its grid spaced and its wings dropped as the knobs say.
mesh build_body(const anatomy &s, const knobs &k);

// The +x eye: rings around an ellipsoid in its box, closed by two poles.
struct eye {
    std::vector<vec> p;
    std::vector<triangle> t;
};
eye build_eye();

// Angle-weighted vertex normals from the faces.
std::vector<vec> vertex_normals(const std::vector<vec> &p, const std::vector<triangle> &t);

}  // namespace gen
