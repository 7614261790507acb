// Shape figures of a triangle-mesh model, computed from tables laid out like the built-in ones.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "model/mesh_group.h"

namespace figures {

// The mirror image through x = 0, of a point of space or of the outline seen from above.
template <typename V>
V mirror(V p) {
    p.x = -p.x;
    return p;
}

// A view of one model's tables; nothing is copied.
struct tables {
    const double (*vertex)[3];
    int vertex_count;
    const double (*normal)[3];
    int normal_count;
    const double (*uv)[2];
    int uv_count;
    const int *vidx;
    const int *nidx;
    int index_count;
};

// The tables of a bound descriptor whose tables hold `entries` of each kind.
inline tables of(const mesh_group &g, int entries) {
    return {g.vertex, entries, g.normal, entries, g.uv, entries, g.vidx, g.nidx, g.count};
}

// The built-in Group01 tables, as the viewer binds them.
inline tables group01_tables() { return of(Group01_binding(), Group01_entries); }

// A set of vertices joined through shared triangles.
struct piece {
    std::vector<int> vertices;   // ascending
    std::vector<int> triangles;  // ascending
    glm::dvec3 lo, hi;           // bounding box of its positions
    int open_edges;              // edges of one triangle only
};

struct report {
    // indices and pairing
    int indices_out_of_range = 0;
    int unused_positions = 0;
    int unused_normals = 0;
    int nidx_differs = 0;
    // per-entry invariants
    double worst_normal_length_error = 0;
    int wrong_winding = 0;
    int repeated_corner = 0;
    int duplicate_positions = 0;
    int nonzero_uv = 0;
    // shape
    glm::dvec3 lo, hi;
    glm::dvec3 mean;
    double radius = 0;
    int mirrored_positions = 0;  // mirror image within 0.0001 of a position
    double farthest_mirror = 0;  // largest distance from a mirror image to its nearest position
    int edges_of_two = 0, edges_of_one = 0, edges_of_more = 0;
    std::vector<piece> pieces;  // ordered by smallest vertex index
};

// Computes every figure; the index tables must already be in range for the
// geometric figures to mean anything (out-of-range corners are skipped).
report measure(const tables &t);

// How well the triangles are made, over every triangle of all pieces. Angles are in degrees.
// Face normals follow the winding, (b - a) x (c - a); triangles of zero area have none and take
// no part in the turns and normal gaps (their smallest angle, 0, already shows them).
struct quality {
    double smallest_angle = 180;       // degrees, the smallest angle of any triangle
    double median_smallest_angle = 0;  // median over triangles of each one's smallest angle (mean of the middle two)
    int triangles_under_10 = 0;        // triangles with an angle under 10 degrees
    double largest_turn = 0;           // largest angle between the face normals of two triangles sharing an edge
    int edges_over_60 = 0;             // shared edges whose faces turn by more than 60 degrees
    double largest_normal_gap = 0;     // largest angle between a corner's vertex normal and its face's normal
    int corners_over_60 = 0;           // corner-face pairs more than 60 degrees apart
    // Where the faults lie, so that a shape can be mended there: the centre of each triangle
    // under 10 degrees and the middle of each edge turning by over 60.
    std::vector<glm::dvec3> thin_at, folds_at;
};

// Measures the triangles' angles, the turns across edges of exactly two triangles, and the gaps
// between corners' normals and their faces' normals. A triangle with a position index out of
// range is left out, and so is a corner whose normal index is out of range.
quality measure_quality(const tables &t);

// What a well-made model's triangles must meet: no angle under 10 degrees, a median smallest
// angle of at least 30, no turn across an edge and no gap between a corner's normal and its face's
// over 60. Each figure missed, said in a line; empty when all hold. The tests and the generator
// both hold the model to it.
std::vector<std::string> quality_misses(const quality &q);

// What any built-in model's tables must be (agreed.h), each figure that tables `t` miss said in a
// line; empty when every one holds: the entries and their invariants, every position within the
// outer limits and the radius, the least span and length, the mirror gap, the edges, and the three
// pieces with their entry and triangle ranges, the eyes closed and mirror images of each other.
// The generator refuses tables that miss any, and the tests hold the built-in tables to the same
// check.
std::vector<std::string> agreed_misses(const tables &t);

// Largest distance from the mirror image (-x, y, z) of a vertex of a to the nearest vertex of b,
// taken both ways.
double mirror_gap(const tables &t, const piece &a, const piece &b);

// Ranges of consecutive integers, written as "0-274, 503-1045".
std::string ranges(const std::vector<int> &sorted);

}  // namespace figures
