// The ray's triangle mesh: the vertices and triangles laid over its shape, and the vertex budget
// that the agreed counts leave for each part.
//
// The body is one closed surface: the top and the underside, each laid over the same triangulation
// of the disc seen from above, joined around the edge by a rounded rim of a few rows; at the disc's
// root a hole takes the tail, a tube of rings that ends in a short ridge; pairs of triangles in
// the floor of the eyes' sockets are left out as the openings. Every vertex on the +x side has its exact mirror image
// (`partner`).
#pragma once

#include <array>
#include <vector>

#include "model/gen/anatomy.h"

namespace gen {

using triangle = std::array<int, 3>;

// What the fitting solves, each for the one agreed figure it moves most (fit.cpp): not choices of
// the shape's. The values here are where the solving starts.
struct knobs {
    double lean = 0;       // how far the inner vertices shift towards the snout, in units (the mean z)
    double tip_y = -11.6;  // the height of the wing's middle surface at its tip (the mean y)
    double bend = 0.4;     // the tail's sideways shift at its last shifted ring (the farthest mirror image)
    double sway = 0.1;     // the share of the bend that the back of the disc ahead of the tail takes (the mean x)
};

// The disc seen from above, triangulated: its edges as long as the shape asks (edge_length), the
// rim's spacing as its thickness allows, mirror-symmetric. It depends on the shape alone, so it is
// laid out once however often the knobs are solved.
struct layout {
    std::vector<vec2> p;          // (x, z)
    std::vector<double> edge;     // each point's distance to the outline
    std::vector<triangle> t;      // counter-clockwise in (x, z), so clockwise seen from above (+y)
    std::vector<int> partner;     // mirror image of each point (itself on x = 0)
    std::vector<int> outline;     // the outline's points in order: the snout, the +x tip, the root, the -x tip
    int tip = -1, root = -1;      // positions in `outline` (the +x tip); the snout is the first
    int last = -1;                // the point under the model's last entry (on -x)
    std::vector<int> tail_rings;  // the tail's ring sizes, root to end, that make the body's count
};
layout lay_out(const anatomy &s);

struct mesh {
    std::vector<vec> p;
    std::vector<triangle> t;
    std::vector<int> partner;             // mirror image of each vertex (itself on x = 0)
    std::vector<std::vector<int>> rings;  // the tail's rings, from the hole's edge to its last ring
    int tip = -1;                         // the rim's outermost vertex at the +x wing tip
    int end_left = -1, end_right = -1;    // the short ridge that closes the tail
};

// The body of shape `s` over its layout, its inner vertices leaning and its wings dropped as the
// knobs say.
mesh build_body(const anatomy &s, const layout &l, const knobs &k);

// The +x eye: rings around an ellipsoid in its box, closed by two poles.
struct eye {
    std::vector<vec> p;
    std::vector<triangle> t;
};
eye build_eye();

// Angle-weighted vertex normals from the faces.
std::vector<vec> vertex_normals(const std::vector<vec> &p, const std::vector<triangle> &t);

// Normals averaged with their neighbours' `rounds` times, each kept within `most_degrees` of the
// faces round its vertex: shading then changes gently across coarse triangles, and the dark side
// of a thin edge seen side-on is less often narrower than a pixel.
void smooth_normals(const std::vector<triangle> &t, const std::vector<vec> &p, std::vector<vec> &n, int rounds,
                    double most_degrees);

}  // namespace gen
