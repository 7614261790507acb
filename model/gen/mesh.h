// The ray's triangle mesh: the vertices and triangles laid over its shape, and the vertex budget
// that the agreed counts leave for each part.
//
// The body is one closed surface: the top and the underside, each laid over the same triangulation
// of the disc seen from above, joined around the edge by a rounded rim of a few rows; at the disc's
// root a hole takes the tail, a whip of rings that ends in a blunt point; pairs of triangles in
// the floor of the eyes' sockets are left out as the openings. Every vertex on the +x side has its
// exact mirror image.
#pragma once

#include <array>
#include <vector>

#include "model/gen/anatomy.h"

namespace gen {

using triangle = std::array<int, 3>;

// The disc seen from above, triangulated: its edges as long as the shape asks (edge_length), the
// rim's spacing as its thickness allows, mirror-symmetric; and the tail's rings, whose sizes make
// up the body's count with the disc's vertices.
struct layout {
    std::vector<vec2> p;       // (x, z)
    std::vector<double> edge;  // each point's distance to the outline
    std::vector<triangle> t;   // counter-clockwise in (x, z), so clockwise seen from above (+y)
    std::vector<int> partner;  // mirror image of each point (itself on x = 0)
    std::vector<int> outline;  // the outline's points in order: the mouth, the +x tip, the root, the -x tip
    int root = -1;             // the root's position in `outline`; the mouth's middle is the first
    // The tail's ring sizes, root to end, that make the body's count; the first is a budget, which
    // the first ring, as large as the hole it grows from, shares with the two behind it.
    std::vector<int> tail_rings;
};
layout lay_out(const anatomy &s);

struct mesh {
    std::vector<vec> p;
    std::vector<triangle> t;
};

// The body of shape `s` over its layout, with the sockets of the eye placed at `eye_at`.
mesh build_body(const anatomy &s, const layout &l, const eye_box &eye_at);

// The +x eye: rings around an ellipsoid filling its box, closed by two poles.
mesh build_eye(const eye_box &box);

// Angle-weighted vertex normals from the faces.
std::vector<vec> vertex_normals(const std::vector<vec> &p, const std::vector<triangle> &t);

// Normals averaged with their neighbours' `rounds` times, each kept within `most_degrees` of the
// faces round its vertex: shading then changes gently across coarse triangles, and the dark side
// of a thin edge seen side-on is less often narrower than a pixel.
void smooth_normals(const std::vector<triangle> &t, const std::vector<vec> &p, std::vector<vec> &n, int rounds,
                    double most_degrees);

}  // namespace gen
