// Builds the built-in model, a manta ray in mid-stroke, and writes its tables as C++ source.
//
// anatomy.h holds the ray's shape, mesh.h the mesh laid over it and tables.h the tables' order and
// their writing; figures.h checks what any tables must be. The steps, in the order main runs
// them, each taking only what the steps before it made:
//   1. the shape (anatomy), and the eye's place on it;
//   2. the disc laid out under it (lay_out), with the tail's rings;
//   3. the body built over the layout, and the eye in its place;
//   4. the normals: each vertex's from its faces, the body's then smoothed;
//   5. the tables' order (order_tables);
//   6. the agreed figures and the mesh's quality checked, the same checks model_test makes;
//   7. the tables written.
//
// Usage: genmodel OUTPUT.cpp    (writes the file; prints the mesh's quality to stderr)
// Everything is deterministic: the same build writes the same bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "model/gen/failure.h"
#include "model/gen/figures.h"
#include "model/gen/tables.h"

namespace {

// The tables of `o` in the form the figures code reads; it keeps the copies they point into.
struct as_tables {
    std::vector<double> v, n, uv;
    figures::tables t;

    explicit as_tables(const gen::model &o) : uv(2 * o.pos.size(), 0.0) {
        for (const gen::vec &p : o.pos) v.insert(v.end(), {p.x, p.y, p.z});
        for (const gen::vec &q : o.nor) n.insert(n.end(), {q.x, q.y, q.z});
        const int count = static_cast<int>(o.pos.size());
        t = {reinterpret_cast<const double(*)[3]>(v.data()),
             count,
             reinterpret_cast<const double(*)[3]>(n.data()),
             count,
             reinterpret_cast<const double(*)[2]>(uv.data()),
             count,
             o.idx.data(),
             o.idx.data(),
             static_cast<int>(o.idx.size())};
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: genmodel OUTPUT.cpp\n");
        return 2;
    }
    try {
        // 1. The shape.
        const gen::anatomy shape;
        const gen::eye_box eye_at = gen::eye_place(shape);
        // 2. The layout.
        const gen::layout l = gen::lay_out(shape);
        // 3. The body and the eye.
        gen::built b;
        b.body = gen::build_body(shape, l, eye_at);
        b.e = gen::build_eye(eye_at);
        // 4. The normals.
        b.body_n = gen::vertex_normals(b.body.p, b.body.t);
        gen::smooth_normals(b.body.t, b.body.p, b.body_n, shape.shading.rounds, shape.shading.most_gap);
        b.eye_n = gen::vertex_normals(b.e.p, b.e.t);
        // 5. The tables' order.
        const gen::model o = gen::order_tables(b);
        // 6. The checks.
        const as_tables t(o);
        const std::vector<std::string> broken = figures::agreed_misses(t.t);
        if (!broken.empty()) {
            for (const auto &m : broken)
                std::fprintf(stderr, "genmodel: the tables miss an agreed figure: %s\n", m.c_str());
            return 1;
        }
        const figures::quality q = figures::measure_quality(t.t);
        std::fprintf(stderr,
                     "quality: smallest angle %.2f, median smallest %.2f, %d under 10; largest turn %.2f, %d over 60; "
                     "largest normal gap %.2f, %d over 60\n",
                     q.smallest_angle, q.median_smallest_angle, q.triangles_under_10, q.largest_turn, q.edges_over_60,
                     q.largest_normal_gap, q.corners_over_60);
        // Tables that are not well made are not written: the tests would refuse them too.
        const std::vector<std::string> misses = figures::quality_misses(q);
        if (!misses.empty()) {
            for (const auto &m : misses) std::fprintf(stderr, "genmodel: the mesh is not well made: %s\n", m.c_str());
            for (const glm::dvec3 &c : q.thin_at)
                std::fprintf(stderr, "genmodel: a thin triangle at (%.2f, %.2f, %.2f)\n", c.x, c.y, c.z);
            for (const glm::dvec3 &c : q.folds_at)
                std::fprintf(stderr, "genmodel: a fold at (%.2f, %.2f, %.2f)\n", c.x, c.y, c.z);
            return 1;
        }
        // 7. The tables.
        gen::write_source(o, argv[1]);
    } catch (const gen::failure &e) {
        std::fprintf(stderr, "genmodel: %s\n", e.what());
        return 1;
    }
    return 0;
}
