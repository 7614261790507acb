// The ray's shape as smooth functions of model space: its outline seen from above, the heights of
// its top and underside, and its tail, each part's parameters in one named block.
//
// Model units; +z runs from the snout (-z) to the tail's end, +y is up, and the ray is its own
// mirror image through x = 0 (the tail's slight bend is added later, by the fitting).
#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "model/gen/figures.h"

namespace gen {

using vec = glm::dvec3;
using vec2 = glm::dvec2;  // a point of the outline: (x, z)

constexpr double pi = 3.14159265358979323846;

using figures::mirror;

struct anatomy {
    // The disc's outline, seen from above: a wide diamond of four curves, snout to wing tip
    // (leading edge) and wing tip to the tail's root (trailing edge), each a cubic Bezier given
    // by its ends and the headings it leaves and arrives with (degrees from +x towards +z).
    struct {
        double snout_z = -19.7;              // tip of the snout, before the rim adds its bulge
        double tip_x = 25.7, tip_z = -12.4;  // the wing tip
        double root_z = 7.2;                 // where the trailing edges meet, at the tail's root
        double snout_heading = 10;           // leaving the snout: near 0 rounds it, more makes a point
        double lead_heading = 48;            // arriving at the tip: the leading edge sweeps back to it
        double trail_heading = 96;           // leaving the tip: the tip is rounded over a few vertices
        double root_heading = 142;           // arriving at the root: a convex trailing edge
    } outline;

    // The wing in mid-stroke, as the height of its middle surface against the distance from the
    // centre line: level over the body, rising to a knee, falling to drooping tips.
    struct {
        double flat = 1.0;       // level out to here
        double knee = 0.5;       // share of the rest of the span where the wing is highest
        double knee_y = 6.4;     // height of the middle surface at the knee
        double tip_y = -8.0;     // height at the tip
        double smoothing = 4.0;  // the profile is averaged over this many units either side
    } stroke;

    // Thickness from the top to the underside. The body is a dome over the centre line; the
    // wings thin towards the tips; every edge keeps at least `margin`, and the thickness grows
    // from it over `inset` units inwards from the outline.
    struct {
        double centre_y = -0.3;  // the body's middle surface at its thickest
        double dome = 3.8;       // the dome's extra thickness at its top
        double dome_z = -4.5;    // where the body is thickest
        double dome_half_width = 9.0, dome_half_length = 16.0;
        double wing = 2.2;    // the wing's thickness at the root, thinning to the tip
        double margin = 2.2;  // the least thickness, at the outline
        double inset = 3.5;
        double top_share = 0.6;   // the top is domed, the underside flatter
        double rim_bulge = 0.75;  // how far the rounded rim stands out past the outline, per unit of half-thickness
    } body;

    // The eyes: two small closed pieces in fixed boxes on top of the head (the +x one here; the
    // other is its mirror image), each sitting in a socket of the skin with a clearance the depth
    // buffer can resolve.
    struct {
        double clearance = 0.45;  // the least distance from an eye to the skin around it
        double socket_radius = 2.2;
    } eyes;

    // The tail leaves the disc's root, narrowing quickly to a slender waist, and swells again
    // into the rounded end at +z that the model's first positions and normals fix.
    struct {
        double end_z = 20.118382;  // its end
        double root_half_width = 2.2, root_half_height = 1.6, root_y = 0.0;
        // The waist: where along the tail (0 at its root, 1 at the second-last ring) and how
        // thin it is.
        double waist_u = 0.5, waist_half_width = 1.45, waist_half_height = 1.3;
        // The last two rings, just ahead of the end: (y of the centre line, half-width,
        // half-height); the rounded end closes from the first to the second.
        double last_rings_z[2] = {18.22, 19.6};
        double last_rings[2][3] = {{0.0, 1.8, 2.0}, {0.0, 1.0, 1.4}};
    } tail;

    // Gill slits: four a side, in a slanting row under the wing between the body and the wing's
    // highest line, where the underside arches upwards (x, z of the +x ones).
    std::vector<vec2> slits{{8.2, -11.4}, {9.2, -9.2}, {10.2, -7.0}, {11.2, -4.8}};
    double slit_width = 0.5;  // a slit's width across, as a share of the grid quad's

    // The grid: the top and the underside are each an n x n grid over the outline, joined by
    // `rim_rows` rows around the edge.
    int grid = 16;
    int rim_rows = 2;
};

// What the fitting solves, each for the one agreed figure it moves most (fit.cpp): not choices of
// the shape's. The values here are where the solving starts.
struct knobs {
    double crowding =
        0.25;  // the grid's spacing: above 0 denser towards the snout, below 0 towards the tips and root (the mean z)
    double drop = 1.3;   // above 1 the wing falls sooner after its knee (the mean y)
    double bend = 0.4;   // the tail's largest sideways shift (the farthest mirror image)
    double sharp = 2.0;  // how narrow the bend is along the tail (the mean x)
};

// The outline's four curves: t runs 0..1 from the snout to the +x wing tip (leading edge) or from
// that tip to the tail's root (trailing edge).
vec2 leading_edge(const anatomy &s, double t);
vec2 trailing_edge(const anatomy &s, double t);

// The disc seen from above: the point of grid parameters (a, b) in [0, 1]^2, a Coons patch over
// the outline. (0, 0) is the snout, (1, 0) the +x wing tip, (0, 1) the -x tip, (1, 1) the root.
vec2 planform(const anatomy &s, double a, double b);

// Sampled outline, for distances to the edge.
std::vector<vec2> outline_polygon(const anatomy &s);
double distance_to(const std::vector<vec2> &polygon, vec2 p);

// The middle surface's height and the thickness at a point of the disc; `edge` is the distance
// from the point to the outline. `drop` is the stroke's knob.
double middle(const anatomy &s, double drop, vec2 p);
double thickness(const anatomy &s, vec2 p, double edge);

// The middle surface's unit normal (pointing up) at a point of the disc.
vec middle_normal(const anatomy &s, double drop, vec2 p);

// The points of the top and of the underside over a point of the disc: off the middle surface
// along its normal, so a steep wing keeps its thickness; the top dips into the eyes' sockets.
vec top(const anatomy &s, double drop, vec2 p, double edge);
vec underside(const anatomy &s, double drop, vec2 p, double edge);

// The tail at u in [0, 1] from its first ring to its second-last: centre line height, half-width
// and half-height of its cross-section.
struct section {
    double y, half_width, half_height;
};
section tail_section(const anatomy &s, double u);

}  // namespace gen
