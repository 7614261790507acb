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
    // The disc's outline seen from above, its +x half from the middle of the mouth round to the
    // tail's root: a smooth curve through these points, the wing tip one of them. The head stands
    // clear in front of the wings, as a manta's: narrow where the eyes are, its fins slim, flat
    // prongs that point forward from its front corners, splaying out a little and narrowing to
    // their tips, either side of a wide, straight mouth; the leading edges leave it just behind
    // the eyes and run almost straight back to pointed tips beside the tail, and the trailing
    // edges run in from the tips, hollowed a little, to the tail's root, turning back into it
    // without a corner: from above a wide triangle whose back end is the tail, where the deep
    // hollow of a crescent would leave a neck standing out behind.
    struct {
        std::vector<vec2> head_and_leading_edge{{0, -14.8},   {1.5, -14.8}, {2.2, -15.0},  {2.8, -15.9}, {3.5, -17.6},
                                                {4.2, -19.2}, {4.7, -19.9}, {5.2, -19.85}, {5.5, -19.4}, {5.5, -18.0},
                                                {5.2, -16.5}, {4.7, -14.8}, {4.3, -13.2},  {4.0, -11.4}, {4.0, -10.3},
                                                {4.15, -9.2}, {5.3, -8.6},  {7.8, -7.4},   {11, -5.0},   {15, -1.3},
                                                {19.5, 4.0},  {24, 9.2}};
        vec2 tip{26.5, 13.4};
        std::vector<vec2> trailing_edge{{22.8, 12.3}, {18.5, 10.6}, {13.5, 10.3}, {9.5, 11.3},
                                        {6.5, 12.6},  {4.6, 13.6},  {3.4, 14.3},  {0, 14.9}};
    } outline;

    // The head, where the outline above has it: it ends where the leading edges leave it, behind
    // the eyes, and is about `half_width` to a side there; its front is the mouth, the outline's
    // first point. The parts below that treat the head apart from the wings take it from here.
    struct {
        double back = -9.5;  // z
        double half_width = 4.0;
    } head;

    // The wing in mid-stroke, as the height of its middle surface against the distance from the
    // centre line: level over the body, rising to a knee that stays below the body's ridge (so the
    // body stands up from the wings seen from the front), falling to drooping tips.
    struct {
        double flat = 7.0;    // level out to here: the body
        double knee = 0.38;   // share of the rest of the span where the wing is highest
        double knee_y = 4.0;  // height of the middle surface at the knee
        double drop = 1.0;    // above 1 the wing falls sooner after its knee
        double tip_ease =
            0.9;  // how much of its fall the wing has eased off by the tip: below 1 the tip still points down
        double smoothing = 11.0;  // the profile is averaged over this many units either side
    } stroke;

    // Thickness from the top to the underside. The body is a ridge along the centre line, highest
    // behind the eyes and running back into the tail; the wings thin towards their margins, and
    // the rim keeps `margin` where it is rounded over.
    struct {
        double centre_y = -0.3;   // the body's middle surface at the head
        double lift = 2.1;        // and how much higher it is at the ridge
        double head_droop = 0.8;  // how much lower the head's middle surface is at its sides
        double rear_drop = 1.2;   // and how much lower it is at the tail's root than at the head, so
                                  // that the tail leaves level with its end
        double ridge = 9.2;       // the body's thickness at its thickest
        double ridge_z = -1.5;    // where that is
        double ridge_half_width = 10.0;
        double wing = 1.9;  // the wing's thickness beside the body, thinning to the tip
        double wing_tip = 1.0;
        double margin = 1.5;       // the least thickness, at the outline of the wings
        double head_margin = 0.6;  // and at the head's rim
        double back_margin = 1.9;  // and at the trailing edges and the tips, behind z = 6
        double inset = 2.5;        // the thickness grows from the margin over this many units inwards
        double top_share = 0.5;    // as much of it above the middle surface as below
        double rim_bulge = 0.8;    // how far the rounded rim stands out past the outline, per unit of half-thickness
    } body;

    // The eyes: two small closed pieces in fixed boxes on top of the head (the +x one here; the
    // other is its mirror image), each sitting in a socket of the skin with a clearance the depth
    // buffer can resolve.
    struct {
        double clearance = 0.5;  // the least distance from an eye to the skin around it
        double socket_radius = 1.7;
        double below = 1.0;  // the least thickness of the head under a socket's floor
    } eyes;

    // The tail leaves the disc's root, where the trailing edges meet, and narrows all the way
    // into the rounded end at +z that the model's first positions and normals fix.
    struct {
        // The body's thickness where the tail leaves it: more than the tail's end is tall, so
        // that the tail tapers all the way instead of swelling towards its end.
        double root_thickness = 3.6;
        double taper = 1.3;  // above 1 it narrows sooner after the root
        // The first ring: this far behind the hole it grows from and this much inside its sides,
        // and this share of the way from the hole's shape to its own.
        double first_ring_behind = 0.8, first_ring_inset = 0.6, first_ring_own = 0.9;
        double ring_spacing = 1.0;  // above 1 the rings are closer together near the root
        // The last two rings, just ahead of the end: (y of the centre line, half-width,
        // half-height), in the fitted heights, round the model's first positions; the rounded end
        // closes from the first to the second.
        double last_rings_z[2] = {18.22, 19.6};
        double last_rings[2][3] = {{-0.45, 2.0, 1.65}, {-0.35, 1.0, 1.35}};
    } tail;

    // The openings: in the floor of each eye's socket, close under the middle of the eye, which
    // hides them from all but a few slanting lines of sight (x, z of the +x eye's).
    std::vector<vec2> openings{{1.0, -10.68}, {1.35, -10.68}, {1.0, -10.32}, {1.35, -10.32}};

    // The shading: the vertex normals are averaged with their neighbours' this many times, each
    // kept within `most_gap` degrees of its faces (the mesh's own limit is 60).
    struct {
        int rounds = 8;
        double most_gap = 57;
    } shading;

    // The mesh: the length of its edges, short over the head (where the eyes and most of the
    // vertices are; finer under the eyes, and finest at the openings, so each is a hole far
    // smaller than a pixel) and long over the wings, but for the body's ridge, the wings' knees
    // and the tail's root; the rim's rows round the outline are spaced no wider than
    // `rim_aspect` times the rim's thickness, so its triangles stay well made.
    struct {
        double head = 0.74, wing = 5.6, knee = 2.4, root = 2.6, eye = 0.16, opening = 0.06, ridge = 3.0;
        double head_to = -7.0, wing_from = 1.0;  // the edge grows between these, against z + 0.5 |x|
        double rim_aspect = 1.9;
        int tail_rings = 3;
    } mesh;
};

// 0 below e0, 1 above e1, and a smooth rise between.
double smoothstep(double e0, double e1, double x);

// The +x half of the outline as a polyline from the snout (x = 0) round to the tail's root (x = 0),
// finely sampled; `tip` is the index of the wing tip in it.
struct half_outline {
    std::vector<vec2> p;
    int tip;
};
half_outline outline_half(const anatomy &s);

// The whole outline, both halves, as a closed polygon.
std::vector<vec2> outline_polygon(const anatomy &s);
double distance_to(const std::vector<vec2> &polygon, vec2 p);

// The middle surface's height at a point of the disc, the wing tips falling to `tip_y` (a knob).
double middle(const anatomy &s, double tip_y, vec2 p);

// The middle surface's unit normal (pointing up) at a point of the disc.
vec middle_normal(const anatomy &s, double tip_y, vec2 p);

// The thickness at a point of the disc, `edge` away from the outline.
double thickness(const anatomy &s, vec2 p, double edge);

// The least thickness, at the outline, near point p of it.
double margin(const anatomy &s, vec2 p);

// The length the mesh's edges aim at near point p of the disc.
double edge_length(const anatomy &s, vec2 p);

// The fitting maps the built heights linearly onto the agreed range (fitted = scale * y + offset).
// The eyes' boxes are agreed in fitted heights, so the sockets are cut where that map takes them.
struct height_map {
    double scale = 1, offset = 0;
};

// The points of the top and of the underside over a point of the disc: off the middle surface
// along its normal, so a steep wing keeps its thickness; the top dips into the eyes' sockets,
// placed for the fitting's height map `fitted`.
vec top(const anatomy &s, double tip_y, vec2 p, double edge, const height_map &fitted);
vec underside(const anatomy &s, double tip_y, vec2 p, double edge, const height_map &fitted);

// The tail at u in [0, 1] from its root, where it has the cross-section `root`, to its second-last
// ring, `end`: centre line height, half-width and half-height of its cross-section; above 1,
// `taper` narrows it sooner after the root.
struct section {
    double y, half_width, half_height;
};
section tail_section(const section &root, const section &end, double u, double taper);

}  // namespace gen
