// Shape figures of a triangle-mesh model, computed from tables laid out like the built-in ones.
#pragma once

#include <glm/glm.hpp>
#include <string>
#include <vector>

namespace figures {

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

// Largest distance from the mirror image (-x, y, z) of a vertex of a to the nearest vertex of b,
// taken both ways.
double mirror_gap(const tables &t, const piece &a, const piece &b);

// Ranges of consecutive integers, written as "0-274, 503-1045".
std::string ranges(const std::vector<int> &sorted);

}  // namespace figures
