// The ray's shape as smooth functions of model space: its outline seen from above, the heights of
// its top and underside, its head with the eyes and its tail, each part's parameters in one named
// block, in model units, where the shape is built: nothing is fitted or moved afterwards.
//
// +z runs from the head (-z) to the tail's end, +y is up, and the ray is its own mirror image
// through x = 0.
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
    // The head, a manta's: broad and flat, its front a wide straight mouth between two head fins,
    // flat blades broad at the head's front corners that reach forward and curl in towards each
    // other ahead of the mouth, as a feeding manta holds them, their tips apart; the eyes sit at
    // the head's sides just behind the fins, and the wings' leading edges leave the head behind
    // them. Two prongs standing apart ahead of the head read, from one side or another, as ears,
    // legs or feet; hooks that curl round the mouth read as horns or pincers.
    struct {
        // The +x half of its outline seen from above, from the middle of the mouth round the fin
        // and back along the head's side past the eye (x, z).
        std::vector<vec2> outline{{0, -17.2},    {1.55, -17.2}, {2.05, -17.3},  {2.5, -17.65}, {2.7, -18.3},
                                  {2.6, -19.0},  {2.2, -19.5},  {1.7, -19.8},   {1.3, -19.9},  {1.35, -20.15},
                                  {2.1, -20.22}, {3.05, -20.0}, {3.85, -19.45}, {4.35, -18.7}, {4.75, -17.9},
                                  {5.2, -17.2},  {5.6, -16.6},  {5.85, -16.0},  {5.9, -15.35}, {6.15, -14.55}};
        double mouth() const { return outline.front().y; }  // z of the mouth's straight edge
        double fin_reach = 3.0;                             // how far ahead of it the fins reach
        double back = -14.6;                                // z where the leading edges leave it
        double half_width = 5.4;       // its rim and thickness hold this far to a side, fading beyond
        double margin = 0.9;           // the rim's thickness round the head's front and sides
        double fin_margin = 0.55;      // and round the fins, flat blades
        double thickness = 3.0;        // at the mouth, from the top to the underside
        double dome_half_width = 2.5;  // the head is one dome, this wide to a side at the mouth,
        double corner_thinning = 0.7;  // and its corners ahead of the eyes this much of the way to the fins' thinness
        // The +x eye (the other is its mirror image): an ellipsoid of these half-axes, its centre
        // this far above the skin at (x, z), sitting in a socket of the skin `clearance` wider
        // than itself, so that the depth buffer keeps the two apart; the head keeps `below` under
        // the socket's floor.
        vec2 eye{4.7, -16.2};
        vec eye_radii{0.75, 0.4, 0.8};
        double eye_stands = 0.05;
        double clearance = 0.35, socket_radius = 2.0, below = 0.5;
        // The body's openings: pairs of triangles in the floor of each eye's socket, close under
        // the middle of the eye, which hides them from all but a few slanting lines of sight
        // (offsets from the eye's centre, x and z, of the +x eye's).
        std::vector<vec2> openings{{-0.175, -0.18}, {0.175, -0.18}, {-0.175, 0.18}, {0.175, 0.18}};
    } head;

    // The wings seen from above: the leading edge from where it leaves the head, swept back almost
    // straight to a pointed tip, and the trailing edge running forward and in from the tip,
    // hollowed, to the tail's root on the centre line, as a manta's.
    struct {
        std::vector<vec2> leading_edge{{7.2, -13.6}, {10.5, -10.3}, {14.2, -7.3},
                                       {18.0, -4.0}, {21.8, -0.7},  {24.6, 2.0}};
        vec2 tip{26.0, 3.9};
        std::vector<vec2> trailing_edge{{24.4, 3.9}, {21.4, 2.8}, {18.0, 1.8}, {14.6, 1.4}, {11.3, 1.8},
                                        {8.6, 2.7},  {6.5, 3.6},  {4.8, 4.35}, {3.2, 4.85}, {0, 5.15}};
    } outline;

    // The wing in mid-stroke, as the height of its middle surface against the distance from the
    // centre line: level over the body, then rising in one smooth curve to the tips, the upstroke.
    struct {
        double flat = 6.0;       // level out to here: the body
        double rise = 3.6;       // how much higher the tips are
        double power = 1.6;      // above 1 the wing rises more towards its tips
        double smoothing = 6.0;  // the profile is averaged over this many units either side
    } stroke;

    // Thickness from the top to the underside. The body is a ridge along the centre line, highest
    // behind the head and running back into the tail; the wings thin towards their margins, and
    // the rim keeps `margin` where it is rounded over.
    struct {
        double centre_y = 0.0;   // the body's middle surface at the head
        double lift = 0.6;       // and how much higher it is at the ridge
        double rear_drop = 0.2;  // and how much lower at the tail's root than at the head
        double ridge = 9.0;      // the body's thickness at its thickest
        double ridge_z = -6.0;   // where that is
        double ridge_half_width = 9.5;
        double wing = 1.8;  // the wing's thickness beside the body, thinning to the tip
        double wing_tip = 0.9;
        double margin = 1.3;      // the least thickness, at the outline of the wings
        double inset = 2.5;       // the thickness grows from the margin over this many units inwards
        double top_share = 0.66;  // the share of it above the middle surface: the underside is flatter
        double rim_bulge = 0.8;   // how far the rounded rim stands out past the outline, per unit of half-thickness
    } body;

    // The tail, a whip: it leaves the disc's root as thick as the body is there, narrows within
    // `root_length` to the whip, which then tapers evenly to its last unit and ends in a short
    // blunt point at `end`. Its rings lie no farther apart than `spacing` times their half-width
    // (and never more than `most_spacing`), so its long triangles keep their angles.
    struct {
        double end = 20.0;               // z of the tip
        double root_length = 3.2;        // from the first ring to the whip
        double whip_half_width = 0.55;   // where the whip begins
        double last_half_width = 0.38;   // one unit ahead of the tip: some 2 pixels across on the
                                         // screen, so the whip draws as a line, not as broken dots
        double height_share = 0.95;      // the whip's section: as high as this share of its width
        double first_ring_behind = 0.8;  // the first ring this far behind the hole it grows from
        double first_ring_inset = 0.5;   // and this much inside its sides
        double first_ring_own = 0.85;    // and this share of the way from the hole's shape to its own
        double spacing = 2.8, most_spacing = 1.5;
        int ring_size = 8;  // the whip's rings: 8 sides turn by 45 degrees from face to face
    } tail;

    // The shading: the vertex normals are averaged with their neighbours' this many times, each
    // kept within `most_gap` degrees of its faces (the mesh's own limit is 60).
    struct {
        int rounds = 8;
        double most_gap = 57;
    } shading;

    // The mesh: the length of its edges, short over the head (where the eyes are; finer under the
    // eyes, and finest at the openings, so each is a hole far smaller than a pixel) and long over
    // the wings, but for the body's ridge and the tail's root; the rim's rows round the outline
    // are spaced no wider than `rim_aspect` times the rim's thickness, so its triangles stay well
    // made.
    struct {
        double head = 0.9, wing = 5.0, root = 1.6, eye = 0.16, opening = 0.06, ridge = 3.0;
        double head_to = -11.0, wing_from = -2.0;  // the edge grows between these, against z + 0.5 |x|
        double rim_aspect = 1.9;
    } mesh;
};

// 0 below e0, 1 above e1, and a smooth rise between.
double smoothstep(double e0, double e1, double x);

// The +x half of the outline as a polyline from the middle of the mouth (x = 0) round to the
// tail's root (x = 0), finely sampled; `tip` is the index of the wing tip in it.
struct half_outline {
    std::vector<vec2> p;
    int tip;
};
half_outline outline_half(const anatomy &s);

// The whole outline, both halves, as a closed polygon.
std::vector<vec2> outline_polygon(const anatomy &s);
double distance_to(const std::vector<vec2> &polygon, vec2 p);

// The middle surface's height at a point of the disc, and its unit normal (pointing up).
double middle(const anatomy &s, vec2 p);
vec middle_normal(const anatomy &s, vec2 p);

// The thickness at a point of the disc, `edge` away from the outline.
double thickness(const anatomy &s, vec2 p, double edge);

// The least thickness, at the outline, near point p of it.
double margin(const anatomy &s, vec2 p);

// The length the mesh's edges aim at near point p of the disc.
double edge_length(const anatomy &s, vec2 p);

// The +x eye's box: its centre, `eye_stands` above the skin where it sits, and its half-axes.
struct eye_box {
    vec centre, radii;
};
eye_box eye_place(const anatomy &s);

// The points of the top and of the underside over a point of the disc: off the middle surface
// along its normal, so a steep wing keeps its thickness; the top dips into the sockets of the eye
// `e` (placed by eye_place) and of its mirror image.
vec top(const anatomy &s, const eye_box &e, vec2 p, double edge);
vec underside(const anatomy &s, const eye_box &e, vec2 p, double edge);

// The tail's cross-section at z, for a tail whose first ring, at `first_z`, has the section
// `root`: centre line height, half-width and half-height.
struct section {
    double y, half_width, half_height;
};
section tail_section(const anatomy &s, const section &root, double first_z, double z);

}  // namespace gen
