// Builds the built-in model, a ray in mid-stroke, and writes its tables as C++ source.
//
// anatomy.h holds the ray's shape, mesh.h the mesh laid over it, fit.h the fitting to the agreed
// figures and tables.h the tables' order and their writing. The steps, in the order main runs them:
//   1. the shape (anatomy), and the disc laid out under it once (lay_out);
//   2. the knobs solved for the mean and the mirror figures (solve), each trial a whole build;
//   3. the build with the solved knobs (assemble: body, fitting, normals, eye, the tables' order);
//   4. the agreed figures and the mesh's quality checked, the same checks model_test makes;
//   5. the tables written.
//
// Usage: genmodel OUTPUT.cpp    (writes the file; prints the fit and the mesh's quality to stderr)
// Everything is deterministic: the same build writes the same bytes.
#include <cstdio>

#include "model/gen/failure.h"
#include "model/gen/figures.h"
#include "model/gen/fit.h"
#include "model/gen/tables.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: genmodel OUTPUT.cpp\n");
        return 2;
    }
    try {
        // 1. The shape and the disc's layout.
        const gen::anatomy shape;
        const gen::layout l = gen::lay_out(shape);
        // 2. The knobs.
        const gen::knobs k = gen::solve(shape, l);
        // 3. The build.
        std::vector<std::string> notes;
        const gen::model o = gen::assemble(shape, l, k, &notes);
        std::fprintf(stderr, "fit: lean %.4f tip_y %.4f bend %.4f sway %.4f\n", k.lean, k.tip_y, k.bend, k.sway);
        for (const auto &n : notes) std::fprintf(stderr, "%s\n", n.c_str());
        // 4. The checks.
        const std::vector<std::string> broken = gen::broken_figures(o);
        if (!broken.empty()) {
            for (const auto &b : broken)
                std::fprintf(stderr, "genmodel: the tables miss an agreed figure: %s\n", b.c_str());
            return 1;
        }
        const figures::quality q = gen::measure_quality(o);
        std::fprintf(stderr,
                     "quality: smallest angle %.2f, median smallest %.2f, %d under 10; largest turn %.2f, %d over 60; "
                     "largest normal gap %.2f, %d over 60\n",
                     q.smallest_angle, q.median_smallest_angle, q.triangles_under_10, q.largest_turn, q.edges_over_60,
                     q.largest_normal_gap, q.corners_over_60);
        // Tables that are not well made are not written: the tests would refuse them too.
        const std::vector<std::string> misses = figures::quality_misses(q);
        if (!misses.empty()) {
            for (const auto &m : misses) std::fprintf(stderr, "genmodel: the mesh is not well made: %s\n", m.c_str());
            return 1;
        }
        // 5. The tables.
        gen::write_source(o, argv[1]);
    } catch (const gen::failure &e) {
        std::fprintf(stderr, "genmodel: %s\n", e.what());
        return 1;
    }
    return 0;
}
