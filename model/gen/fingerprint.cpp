// Prints the shape figures of the compiled-in Group01 tables, so anyone can see where the model stands.
#include "model/gen/figures.h"
#include "model/mesh_group.h"

#include <cstdio>

// Measures the compiled-in tables and prints the results to standard output as labelled lines. One
// view of the tables, t, feeds both measure and measure_quality, and their two results supply
// nearly everything printed; the closing lines read single entries straight from the global
// arrays. Nothing is compared with the agreed figures here, so the program returns 0 whatever the
// numbers say.
int main() {
    const figures::tables t = figures::group01_tables();
    const figures::report r = figures::measure(t);
    // sizeof gives a whole table's bytes only because it is applied to the arrays themselves; on
    // the pointers held in t it would give the size of a pointer.
    const size_t bytes =
        sizeof Group01_vertex + sizeof Group01_uv + sizeof Group01_normal + sizeof Group01_vidx + sizeof Group01_nidx;

    std::printf("entries      %d positions, %d normals, %d uvs; %d + %d corner indices; %d triangles; %zu bytes\n",
                t.vertex_count, t.normal_count, t.uv_count, t.index_count, t.index_count, t.index_count / 3, bytes);
    // The 0..1045 is fixed text, while the count beside it comes from measure. When that count is
    // not zero, the geometric figures further down leave out the corners concerned.
    std::printf("indices      %d out of 0..1045; %d positions and %d normals unused; nidx differs from vidx at %d\n",
                r.indices_out_of_range, r.unused_positions, r.unused_normals, r.nidx_differs);
    std::printf("normals      largest |length - 1| %.9f\n", r.worst_normal_length_error);
    std::printf("triangles    %d wound against their normals; %d with a repeated corner\n", r.wrong_winding,
                r.repeated_corner);
    std::printf("positions    %d pairs equal; %d uv values not 0.0\n", r.duplicate_positions, r.nonzero_uv);
    std::printf("bounds       x %.6f .. %.6f  y %.6f .. %.6f  z %.6f .. %.6f\n", r.lo[0], r.hi[0], r.lo[1], r.hi[1],
                r.lo[2], r.hi[2]);
    std::printf("edges        %d of two triangles, %d of one, %d of three or more\n", r.edges_of_two, r.edges_of_one,
                r.edges_of_more);
    std::printf("symmetry     %d positions mirrored within 0.0001; farthest mirror image %.6f from a position\n",
                r.mirrored_positions, r.farthest_mirror);
    std::printf("mean         (%.3f, %.3f, %.3f)   radius %.6f\n", r.mean[0], r.mean[1], r.mean[2], r.radius);
    std::printf("pieces       %zu\n", r.pieces.size());
    // The strings returned by ranges are temporaries that live until the end of the printf
    // statement, so their c_str pointers stay valid for the call.
    for (const auto &p : r.pieces)
        std::printf(
            "  %4zu vertices [%s], %4zu triangles [%s], %d open edges, box x %.2f..%.2f y %.2f..%.2f "
            "z %.2f..%.2f\n",
            p.vertices.size(), figures::ranges(p.vertices).c_str(), p.triangles.size(),
            figures::ranges(p.triangles).c_str(), p.open_edges, p.lo[0], p.hi[0], p.lo[1], p.hi[1], p.lo[2], p.hi[2]);
    // The check keeps indices 1 and 2 inside the vector. Pieces are ordered by smallest vertex
    // index, not by size.
    if (r.pieces.size() == 3)
        std::printf("  small pieces are mirror images within %.6f\n", figures::mirror_gap(t, r.pieces[1], r.pieces[2]));
    const figures::quality q = figures::measure_quality(t);
    std::printf("angles       smallest %.3f degrees; %d triangles with an angle under 10; median smallest angle %.3f\n",
                q.smallest_angle, q.triangles_under_10, q.median_smallest_angle);
    std::printf("turns        largest between the faces of a shared edge %.3f degrees; %d shared edges over 60\n",
                q.largest_turn, q.edges_over_60);
    std::printf("normal gaps  largest from a corner's normal to its face's %.3f degrees; %d corners over 60\n",
                q.largest_normal_gap, q.corners_over_60);
    std::printf("first        positions");
    for (int k = 0; k < 3; ++k)
        std::printf(" (%.6f, %.6f, %.6f)", Group01_vertex[k][0], Group01_vertex[k][1], Group01_vertex[k][2]);
    std::printf("\n             normals  ");
    for (int k = 0; k < 3; ++k)
        std::printf(" (%.6f, %.6f, %.6f)", Group01_normal[k][0], Group01_normal[k][1], Group01_normal[k][2]);
    std::printf("\n             triangles");
    for (int k = 0; k < 4; ++k)
        std::printf(" (%d, %d, %d)", Group01_vidx[3 * k], Group01_vidx[3 * k + 1], Group01_vidx[3 * k + 2]);
    // These subscripts are constants tied to the table sizes: 6189 is 3 * 2063, the first corner
    // of triangle 2063, counting from 0. They must change if the tables grow or shrink.
    std::printf("\nlast         triangle (%d, %d, %d), position (%.6f, %.6f, %.6f)\n", Group01_vidx[6189],
                Group01_vidx[6190], Group01_vidx[6191], Group01_vertex[1045][0], Group01_vertex[1045][1],
                Group01_vertex[1045][2]);
    return 0;
}
