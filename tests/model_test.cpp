// Checks the built-in Group01 tables against the model's agreed figures, and the figures code itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>

#include "model/gen/figures.h"
#include "model/mesh_group.h"
#include "tests/measured.h"

namespace {

const figures::tables kGroup01 = figures::group01_tables();

const figures::report &group01() {
    static const figures::report r = figures::measure(kGroup01);
    return r;
}

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---- the figures code, on fixtures small enough to count by hand ----

// A tetrahedron wound outward, with outward normals.
const double kTetra[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const double kTetraN[4][3] = {{-0.577350, -0.577350, -0.577350}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const double kZeroUv[4][2] = {};

TEST(Figures, CountsFaultsInSmallMeshes) {
    struct fixture {
        const char *name;
        std::vector<int> idx;
        int wrong_winding, repeated, of_one, of_two, unused;
    };
    const fixture cases[] = {
        {"closed tetrahedron", {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, 0, 0, 0, 6, 0},
        {"one face flipped", {0, 1, 2, 0, 1, 3, 0, 3, 2, 1, 2, 3}, 1, 0, 0, 6, 0},
        {"one face missing", {0, 2, 1, 0, 1, 3, 0, 3, 2}, 0, 0, 3, 3, 0},
        {"repeated corner", {0, 2, 1, 0, 1, 1}, 0, 1, 3, 0, 1},
    };
    for (const fixture &c : cases) {
        SCOPED_TRACE(c.name);
        const figures::tables t{
            kTetra, 4, kTetraN, 4, kZeroUv, 4, c.idx.data(), c.idx.data(), static_cast<int>(c.idx.size())};
        const figures::report r = figures::measure(t);
        EXPECT_EQ(r.wrong_winding, c.wrong_winding);
        EXPECT_EQ(r.repeated_corner, c.repeated);
        EXPECT_EQ(r.edges_of_one, c.of_one);
        EXPECT_EQ(r.edges_of_two, c.of_two);
        EXPECT_EQ(r.unused_positions, c.unused);
    }
}

TEST(Figures, MirrorAndDuplicates) {
    // Two points mirrored through x = 0, one off by 0.5 in y, one duplicate of the first.
    const double v[4][3] = {{1, 0, 0}, {-1, 0, 0}, {2, 0.5, 0}, {1, 0, 0}};
    const int idx[3] = {0, 1, 2};
    const figures::tables t{v, 4, kTetraN, 4, kZeroUv, 4, idx, idx, 3};
    const figures::report r = figures::measure(t);
    EXPECT_EQ(r.duplicate_positions, 1);
    EXPECT_EQ(r.mirrored_positions, 3);  // entries 0, 1 and 3; entry 2's mirror is 1.118 from entry 1
    EXPECT_NEAR(r.farthest_mirror, std::sqrt(1.25), 1e-12);
    EXPECT_EQ(figures::ranges({0, 1, 2, 5, 7, 8}), "0-2, 5, 7-8");
}

// Points for the quality fixtures: a unit square in z = 0 (0-3), apexes over the square's
// lower-left triangle (4 folds it, 5 only creases it), and a sliver's far corners (6, 7).
const double kQualityPoints[8][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0},  {1, 1, 0},
                                     {0, 0, 1}, {1, 1, 1}, {10, 0, 0}, {0, -1, 0}};
const double kRoot3 = std::sqrt(3.0);
// Normals: up, down, and those of the equilateral triangles (2, 1, 4) and (2, 1, 5).
const double kQualityNormals[4][3] = {
    {0, 0, 1}, {0, 0, -1}, {-1 / kRoot3, -1 / kRoot3, -1 / kRoot3}, {-1 / kRoot3, -1 / kRoot3, 1 / kRoot3}};
const double kZeroUv8[8][2] = {};

TEST(Quality, CountsFaultsInSmallMeshes) {
    const double sliver = glm::degrees(std::atan(0.1));  // the angle at (10, 0, 0)
    struct fixture {
        const char *name;
        std::vector<int> vidx, nidx;
        double smallest, median;
        int under_10;
        double turn;
        int edges_over;
        double gap;
        int corners_over;
    };
    const fixture cases[] = {
        {"flat square", {0, 1, 3, 0, 3, 2}, {0, 0, 0, 0, 0, 0}, 45, 45, 0, 0, 0, 0, 0},
        {"crease", {0, 1, 2, 2, 1, 5}, {0, 0, 0, 3, 3, 3}, 45, 52.5, 0, glm::degrees(std::acos(1 / kRoot3)), 0, 0, 0},
        {"fold", {0, 1, 2, 2, 1, 4}, {0, 0, 0, 2, 2, 2}, 45, 52.5, 0, glm::degrees(std::acos(-1 / kRoot3)), 1, 0, 0},
        {"sliver beside a square", {0, 1, 3, 0, 3, 2, 0, 7, 6}, {0, 0, 0, 0, 0, 0, 0, 0, 0}, sliver, 45, 1, 0, 0, 0, 0},
        {"flipped normal", {0, 1, 3, 0, 3, 2}, {0, 0, 1, 0, 1, 0}, 45, 45, 0, 0, 0, 180, 2},
        {"crease, normals of the other face",
         {0, 1, 2, 2, 1, 5},
         {3, 3, 3, 3, 3, 3},
         45,
         52.5,
         0,
         glm::degrees(std::acos(1 / kRoot3)),
         0,
         glm::degrees(std::acos(1 / kRoot3)),
         0},
        {"fold, normals of the other face",
         {0, 1, 2, 2, 1, 4},
         {2, 2, 2, 0, 0, 0},
         45,
         52.5,
         0,
         glm::degrees(std::acos(-1 / kRoot3)),
         1,
         glm::degrees(std::acos(-1 / kRoot3)),
         6},
        {"corners in a line", {0, 1, 6}, {0, 0, 0}, 0, 0, 1, 0, 0, 0, 0},
    };
    for (const fixture &c : cases) {
        SCOPED_TRACE(c.name);
        const figures::tables t{kQualityPoints,    8, kQualityNormals, 4, kZeroUv8, 8, c.vidx.data(), c.nidx.data(),
                                int(c.vidx.size())};
        const figures::quality q = figures::measure_quality(t);
        EXPECT_NEAR(q.smallest_angle, c.smallest, 1e-9);
        EXPECT_NEAR(q.median_smallest_angle, c.median, 1e-9);
        EXPECT_EQ(q.triangles_under_10, c.under_10);
        EXPECT_EQ(q.thin_at.size(), size_t(c.under_10));
        EXPECT_NEAR(q.largest_turn, c.turn, 1e-9);
        EXPECT_EQ(q.edges_over_60, c.edges_over);
        EXPECT_EQ(q.folds_at.size(), size_t(c.edges_over));
        EXPECT_NEAR(q.largest_normal_gap, c.gap, 1e-9);
        EXPECT_EQ(q.corners_over_60, c.corners_over);
    }
}

// ---- the outline seen from above ----

// Where the tail leaves the disc: the largest z of the positions 4.5 to 7 from the centre line.
// The tail, bent or not, stays nearer the centre line than 4.5, so these positions are the disc's,
// along the trailing edges that run back to the tail's root; the band stops at 7 so that wings swept
// back, whose tips and trailing edges farther out can lie far back, take no part.
double tail_root_z(const figures::tables &t) {
    double root = -INFINITY;
    for (int k = 0; k < t.vertex_count; ++k) {
        const double *p = t.vertex[k];
        if (std::fabs(p[0]) >= 4.5 && std::fabs(p[0]) <= 7) root = std::max(root, p[2]);
    }
    return root;
}

// The x-extent of the surface's cut by the plane z = c, over the points of the cut less than
// `reach` from the centre line, of the triangles of piece `only` (of all, without it): each edge
// that crosses the plane gives the point where it does, an edge lying in the plane both its ends.
// The surface between the positions counts, so a cut between two rings of a tail sees the tail as
// wide as it is there. Empty (lo > hi) where nothing is cut.
struct extent {
    double lo = INFINITY, hi = -INFINITY;
    double half_width() const { return (hi - lo) / 2; }  // about the middle: a bent tail is as wide
};

extent cut_at(const figures::tables &t, double c, double reach, const figures::piece *only = nullptr) {
    extent e;
    auto take = [&](double x) {
        if (std::fabs(x) < reach) e.lo = std::min(e.lo, x), e.hi = std::max(e.hi, x);
    };
    for (int corner = 0; corner < t.index_count; ++corner) {
        if (only && !std::binary_search(only->triangles.begin(), only->triangles.end(), corner / 3)) continue;
        const double *a = t.vertex[t.vidx[corner]], *b = t.vertex[t.vidx[corner - corner % 3 + (corner + 1) % 3]];
        if (std::min(a[2], b[2]) > c || std::max(a[2], b[2]) < c) continue;
        if (a[2] == b[2]) {
            take(a[0]), take(b[0]);
        } else {
            take(a[0] + (c - a[2]) / (b[2] - a[2]) * (b[0] - a[0]));
        }
    }
    return e;
}

// Seen from above, how far forward (to -z) the body covers the line through x without a gap,
// from z = `from`, which it covers: the front of the part the line starts in, not of anything
// beyond a gap ahead of it. Walked in steps of 0.01.
double covered_ahead(const figures::tables &t, const figures::piece &body, double x, double from) {
    std::vector<std::array<double, 6>> near;  // the triangles the line crosses, as (x, z) corners
    for (int tri : body.triangles) {
        std::array<double, 6> q;
        for (int k = 0; k < 3; ++k) {
            const double *p = t.vertex[t.vidx[3 * tri + k]];
            q[2 * k] = p[0], q[2 * k + 1] = p[2];
        }
        if (std::min({q[0], q[2], q[4]}) <= x && std::max({q[0], q[2], q[4]}) >= x) near.push_back(q);
    }
    auto covered = [&](double z) {
        for (const auto &q : near) {
            double sign[3];
            for (int k = 0; k < 3; ++k) {
                const double ax = q[2 * k], az = q[2 * k + 1], bx = q[(2 * k + 2) % 6], bz = q[(2 * k + 3) % 6];
                sign[k] = (bx - ax) * (z - az) - (bz - az) * (x - ax);
            }
            if ((sign[0] >= 0 && sign[1] >= 0 && sign[2] >= 0) || (sign[0] <= 0 && sign[1] <= 0 && sign[2] <= 0))
                return true;
        }
        return false;
    };
    double z = from;
    while (covered(z - 0.01)) z -= 0.01;
    return z;
}

// A tail on its own, bent to +x: a tube of square rings at z = 0 (half-width 2) and z = 4
// (half-width 1, its middle at x = 0.5), no position between; ahead of it a corner of the disc whose
// last position, at (5, 0, -1), is where the tail leaves, and out beside it a wing swept back to z = 8.
const double kTailPoints[14][3] = {{2, 2, 0},    {-2, 2, 0},    {-2, -2, 0},  {2, -2, 0}, {1.5, 1, 4},
                                   {-0.5, 1, 4}, {-0.5, -1, 4}, {1.5, -1, 4}, {5, 0, -2}, {6, 0, -2},
                                   {5, 0, -1},   {8, 0, 0},     {12, 0, 0},   {12, 0, 8}};
const int kTailCorners[] = {0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5,  2,  3,  7,
                            2, 7, 6, 3, 0, 4, 3, 4, 7, 8, 9, 10, 11, 12, 13};

TEST(Outline, CutsTheSurfaceBetweenItsPositionsAndLeavesTheWingsOut) {
    const figures::tables t{
        kTailPoints, 14, kTailPoints, 14, nullptr, 0, kTailCorners, kTailCorners, int(std::size(kTailCorners))};
    EXPECT_EQ(tail_root_z(t), -1);  // not the wing's z = 8, nor the tail's
    struct fixture {
        const char *name;
        double z, half_width;  // a negative half-width: the cut is empty
    };
    const fixture cases[] = {
        {"through the first ring", 0, 2},
        {"between the rings, where no position lies", 2, 1.5},
        {"through the last ring, bent: about its middle, not from x = 0", 4, 1},
        {"behind the tail, where only the wing is", 6, -1},
    };
    for (const fixture &c : cases) {
        SCOPED_TRACE(c.name);
        const extent e = cut_at(t, c.z, 6);
        if (c.half_width < 0) {
            EXPECT_GT(e.lo, e.hi);
        } else {
            EXPECT_DOUBLE_EQ(e.half_width(), c.half_width);
        }
    }
}

// ---- the Group01 tables ----

// The tables' sizes are fixed at compile time, next to their declarations in mesh_group.h.

TEST(Group01, Invariants) {
    const figures::report &r = group01();
    EXPECT_EQ(r.indices_out_of_range, 0);
    EXPECT_EQ(r.unused_positions, 0);
    EXPECT_EQ(r.unused_normals, 0);
    EXPECT_EQ(r.nidx_differs, 0);
    EXPECT_LE(r.worst_normal_length_error, 0.000001);
    EXPECT_EQ(r.wrong_winding, 0);
    EXPECT_EQ(r.repeated_corner, 0);
    EXPECT_EQ(r.duplicate_positions, 0);
    EXPECT_EQ(r.nonzero_uv, 0);
}

// The one check that the generator and this test hold the tables to (figures::agreed_misses).
TEST(Group01, MeetsEveryAgreedFigure) {
    for (const std::string &miss : figures::agreed_misses(kGroup01)) ADD_FAILURE() << "misses " << miss;
}

// The check says what is spoiled in a copy of the built-in tables: each kind of figure it holds any
// tables to.
TEST(Figures, AgreedMissesNameWhatIsSpoiled) {
    struct copy {
        std::vector<double> v, n;
        std::vector<int> idx;
        figures::tables t() const {
            return {reinterpret_cast<const double(*)[3]>(v.data()),
                    int(v.size() / 3),
                    reinterpret_cast<const double(*)[3]>(n.data()),
                    int(n.size() / 3),
                    kGroup01.uv,
                    kGroup01.uv_count,
                    idx.data(),
                    idx.data(),
                    int(idx.size())};
        }
    };
    const copy original{{&kGroup01.vertex[0][0], &kGroup01.vertex[0][0] + 3 * kGroup01.vertex_count},
                        {&kGroup01.normal[0][0], &kGroup01.normal[0][0] + 3 * kGroup01.normal_count},
                        {kGroup01.vidx, kGroup01.vidx + kGroup01.index_count}};
    EXPECT_TRUE(figures::agreed_misses(original.t()).empty());
    struct fixture {
        const char *name;
        void (*spoil)(copy &);
        const char *said;
    };
    const fixture cases[] = {
        {"a position past the outer limits", [](copy &c) { c.v[0] = 27; }, "every position within x"},
        {"a normal not of unit length", [](copy &c) { c.n[0] *= 1.01, c.n[1] *= 1.01, c.n[2] *= 1.01; },
         "normals of unit length"},
        {"the span narrowed",
         [](copy &c) {
             for (size_t k = 0; k < c.v.size(); k += 3) c.v[k] *= 0.9;
         },
         "a span of at least"},
        {"a position's mirror image lost",
         [](copy &c) {
             // The first position off the centre line, raised: its mirror image's is not.
             size_t k = 0;
             while (std::fabs(c.v[k]) < 1) k += 3;
             c.v[k + 1] += 2;
         },
         "every mirror image within"},
        {"a body triangle and an eye's swapped",
         [](copy &c) { std::swap_ranges(c.idx.begin() + 3 * 500, c.idx.begin() + 3 * 501, c.idx.begin() + 3 * 600); },
         "three pieces"},
    };
    for (const fixture &c : cases) {
        SCOPED_TRACE(c.name);
        copy spoilt = original;
        c.spoil(spoilt);
        const std::vector<std::string> misses = figures::agreed_misses(spoilt.t());
        EXPECT_TRUE(std::any_of(misses.begin(), misses.end(), [&](const std::string &m) {
            return m.find(c.said) != std::string::npos;
        })) << (misses.empty() ? "no miss" : misses[0]);
    }
}

TEST(Group01, EveryValueIsWrittenWithSixDecimals) {
    const std::string src = slurp(TABLES_SOURCE);
    ASSERT_FALSE(src.empty()) << TABLES_SOURCE;
    const std::string body = src.substr(src.find("Group01_vertex"));
    const std::regex number(R"(-?\d+\.(\d+))");
    int values = 0, wrong = 0;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), number); it != std::sregex_iterator(); ++it) {
        ++values;
        if ((*it)[1].length() != 6) ++wrong;
    }
    EXPECT_EQ(values, 1046 * (3 + 2 + 3));
    EXPECT_EQ(wrong, 0);
}

TEST(Group01, Pieces) {
    const figures::report &r = group01();
    ASSERT_EQ(r.pieces.size(), 3u);
    struct expected {
        const char *vertices, *triangles;
        int open_edges;
    };
    const expected want[3] = {
        {"0-274, 503-1045", "0-523, 972-2063", 32},
        {"275-388", "524-747", 0},
        {"389-502", "748-971", 0},
    };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const figures::piece &p = r.pieces[k];
        EXPECT_EQ(figures::ranges(p.vertices), want[k].vertices);
        EXPECT_EQ(figures::ranges(p.triangles), want[k].triangles);
        EXPECT_EQ(p.open_edges, want[k].open_edges);
    }
    EXPECT_LE(figures::mirror_gap(kGroup01, r.pieces[1], r.pieces[2]), 0.0001);
}

TEST(Group01, Edges) {
    const figures::report &r = group01();
    EXPECT_EQ(r.edges_of_two, 3080);
    EXPECT_EQ(r.edges_of_one, 32);
    EXPECT_EQ(r.edges_of_more, 0);
}

// Within the outer limits, as wide and as long as the screen needs, and no position's mirror image
// through x = 0 farther than 0.81 from a position. The limits stand here as well as in agreed.h, so
// that an edit of agreed.h alone does not move them.
TEST(Group01, OuterLimitsAndSymmetry) {
    const figures::report &r = group01();
    record_measured(text_of("x %.3f .. %.3f, y %.3f .. %.3f, z %.3f .. %.3f; radius %.3f; farthest mirror image %.6f",
                            r.lo[0], r.hi[0], r.lo[1], r.hi[1], r.lo[2], r.hi[2], r.radius, r.farthest_mirror),
                    {{"span", r.hi[0] - r.lo[0]},
                     {"length", r.hi[2] - r.lo[2]},
                     {"radius", r.radius},
                     {"farthest_mirror", r.farthest_mirror}});
    EXPECT_GE(r.lo[0], -26.499872);
    EXPECT_LE(r.hi[0], 26.499872);
    EXPECT_GE(r.lo[1], -8.869923);
    EXPECT_LE(r.hi[1], 7.555009);
    EXPECT_GE(r.lo[2], -20.49234);
    EXPECT_LE(r.hi[2], 20.118382);
    EXPECT_LE(r.radius, 30.756);
    EXPECT_GE(r.hi[0] - r.lo[0], 50);
    EXPECT_GE(r.hi[2] - r.lo[2], 38);
    EXPECT_LE(r.farthest_mirror, 0.81);
}

// Seen from above, each wing is swept back to a pointed tip: the tip, the position farthest from the
// centre line, lies at least 3 behind the disc's middle (halfway from the head's front, the smallest
// z, which is the tips of its fins, to where the tail leaves), and the outer tenth of the span is at
// most 4.5 long from front to back.
TEST(Group01, OutlineWingTipsSweptBackAndPointed) {
    const figures::report &r = group01();
    const double root = tail_root_z(kGroup01), middle = (r.lo[2] + root) / 2;
    ASSERT_TRUE(std::isfinite(root)) << "no position 4.5 to 7 from the centre line";
    struct fixture {
        const char *side;
        double sign;  // +1 for the +x wing, -1 for the -x one
    };
    for (const fixture &c : {fixture{"+x", 1}, fixture{"-x", -1}}) {
        SCOPED_TRACE(c.side);
        const double x_max = c.sign > 0 ? r.hi[0] : -r.lo[0];  // the tip's distance from the centre line
        double tip_z = INFINITY, front = INFINITY, back = -INFINITY;
        for (int k = 0; k < kGroup01.vertex_count; ++k) {
            const double *p = kGroup01.vertex[k], x = c.sign * p[0];
            if (x == x_max) tip_z = std::min(tip_z, p[2]);  // the foremost, where several share the tip's x
            if (x >= 0.9 * x_max) front = std::min(front, p[2]), back = std::max(back, p[2]);
        }
        record_measured(text_of("%s wing: tip at z %.3f, the disc's middle at z %.3f: %+.3f behind it; outer "
                                "tenth's chord %.3f",
                                c.side, tip_z, middle, tip_z - middle, back - front),
                        {{std::string(c.sign > 0 ? "right" : "left") + " tip behind middle", tip_z - middle},
                         {std::string(c.sign > 0 ? "right" : "left") + " outer tenth chord", back - front}});
        EXPECT_GE(tip_z - middle, 3);
        EXPECT_LE(back - front, 4.5);
    }
}

// Seen from above, the eyes sit at the head's sides: over each eye's z range the body reaches no
// more than 1 unit beyond the eye's outer edge. And the head's front is a straight mouth: within 2
// of the centre line its edge lies within 0.2 of one z, and the head's fins reach at least 0.8
// ahead of it.
TEST(Group01, OutlineEyesAtTheHeadsSidesBehindAMouthBetweenFins) {
    const figures::report &r = group01();
    ASSERT_EQ(r.pieces.size(), 3u);
    constexpr double kMostBeyondEye = 1.0, kMostMouthBend = 0.2, kLeastFinLead = 0.8, kMouth = 2;
    const figures::piece &body = r.pieces[0];
    for (int k = 1; k < 3; ++k) {
        const figures::piece &eye = r.pieces[k];
        const double outer = k == 1 ? eye.hi[0] : -eye.lo[0];
        double widest = 0, widest_z = 0;
        for (double z = eye.lo[2]; z <= eye.hi[2]; z += 0.02) {
            const extent e = cut_at(kGroup01, z, INFINITY, &body);
            ASSERT_LE(e.lo, e.hi) << "nothing of the head at z " << z;
            const double side = k == 1 ? e.hi : -e.lo;
            if (side > widest) widest = side, widest_z = z;
        }
        const std::string side = k == 1 ? "+x" : "-x";
        record_measured(text_of("%s eye: outer edge %.3f from the centre line, the body at most %.3f over its z "
                                "range (at z %.2f), %.3f beyond it",
                                side.c_str(), outer, widest, widest_z, widest - outer),
                        {{std::string(k == 1 ? "right" : "left") + " body beyond eye", widest - outer}});
        EXPECT_LE(widest - outer, kMostBeyondEye);
    }
    // The mouth's edge at x: walking forward from the eyes' z, the last z the body still covers,
    // seen from above; the fins may curl in ahead of it, past a gap.
    const double from = r.pieces[1].lo[2];
    double mouth_front = INFINITY, mouth_back = -INFINITY;
    const double fins = body.lo[2];
    for (double x = -kMouth; x <= kMouth + 1e-9; x += 0.05) {
        const double edge = covered_ahead(kGroup01, body, x, from);
        mouth_front = std::min(mouth_front, edge), mouth_back = std::max(mouth_back, edge);
    }
    record_measured(text_of("the mouth's edge from z %.3f to %.3f across %.0f units; the fins reach %.3f ahead of it",
                            mouth_front, mouth_back, 2 * kMouth, mouth_front - fins),
                    {{"mouth bend", mouth_back - mouth_front}, {"fins ahead of mouth", mouth_front - fins}});
    EXPECT_LE(mouth_back - mouth_front, kMostMouthBend);
    EXPECT_GE(mouth_front - fins, kLeastFinLead);
}

// Seen from above, the tail is a whip: at least 14 long where it is no more than 2 to a side, its
// last 8 units no more than 1.2 across, never widening towards its tip, and at least 0.7 across
// until its last unit (some 2 pixels on the screen), so that it draws as a line and not as broken
// dots. Cut every 0.05 unit along it, over the points less than 6 from the centre line.
TEST(Group01, OutlineTailAWhip) {
    const figures::report &r = group01();
    constexpr double kStep = 0.05, kReach = 6, kRootHalfWidth = 2, kLeastLength = 14;
    const double tip = r.hi[2];
    // From the tip forward, as far as the tail is no more than 2 to a side.
    std::vector<double> half_widths;  // from the tip forward
    double start = tip;
    for (double z = tip - kStep; z > r.lo[2]; z -= kStep) {
        const extent e = cut_at(kGroup01, z, kReach);
        if (e.lo > e.hi || e.half_width() > kRootHalfWidth) break;
        half_widths.push_back(e.half_width());
        start = z;
    }
    double widest_last8 = 0, narrowest_before_last = INFINITY, most_growth = -INFINITY;
    for (size_t k = 0; k < half_widths.size(); ++k) {
        const double to_tip = (k + 1) * kStep;
        if (to_tip <= 8) widest_last8 = std::max(widest_last8, half_widths[k]);
        if (to_tip >= 1) narrowest_before_last = std::min(narrowest_before_last, half_widths[k]);
        if (k > 0) most_growth = std::max(most_growth, half_widths[k - 1] - half_widths[k]);
    }
    record_measured(text_of("tail %.3f long from z %.3f to its tip at %.3f; its last 8 units at most %.3f across; at "
                            "least %.3f across until its last unit; it widens towards its tip by at most %.6f a cut",
                            tip - start, start, tip, 2 * widest_last8, 2 * narrowest_before_last, most_growth),
                    {{"tail length", tip - start},
                     {"tail last 8 widest", 2 * widest_last8},
                     {"tail narrowest before last unit", 2 * narrowest_before_last},
                     {"tail most growth", most_growth}});
    EXPECT_GE(tip - start, kLeastLength);
    EXPECT_LE(2 * widest_last8, 1.2);
    EXPECT_GE(2 * narrowest_before_last, 0.7);
    EXPECT_LE(most_growth, 1e-9);
}

// Well made: no slivers and mostly round triangles, no folds or creases between neighbours, and
// every corner's normal near its face's.
TEST(Group01, MeshQuality) {
    const figures::quality q = figures::measure_quality(kGroup01);
    record_measured(text_of("smallest angle %.3f, %d triangles under 10 degrees, median smallest angle %.3f; largest "
                            "turn %.3f, %d shared edges over 60; largest normal gap %.3f, %d corners over 60",
                            q.smallest_angle, q.triangles_under_10, q.median_smallest_angle, q.largest_turn,
                            q.edges_over_60, q.largest_normal_gap, q.corners_over_60),
                    {{"smallest angle", q.smallest_angle},
                     {"median smallest angle", q.median_smallest_angle},
                     {"largest turn", q.largest_turn},
                     {"largest normal gap", q.largest_normal_gap}});
    for (const std::string &miss : figures::quality_misses(q)) ADD_FAILURE() << miss;
}

// The one check that the generator and the test above hold the tables to: each figure's limit, and
// each miss said.
TEST(Quality, MissesNameEachFigureOverItsLimit) {
    figures::quality good;
    good.smallest_angle = 10.4, good.median_smallest_angle = 37, good.largest_turn = 57.9,
    good.largest_normal_gap = 54.9;
    struct fixture {
        const char *name;
        void (*spoil)(figures::quality &);
        const char *said;
    };
    const fixture cases[] = {
        {"a sliver", [](figures::quality &q) { q.smallest_angle = 9.9, q.triangles_under_10 = 1; }, "under 10 degrees"},
        {"thin triangles overall", [](figures::quality &q) { q.median_smallest_angle = 29.9; }, "under 30"},
        {"a fold", [](figures::quality &q) { q.largest_turn = 60.1, q.edges_over_60 = 1; }, "turn by over 60"},
        {"a normal off its face", [](figures::quality &q) { q.largest_normal_gap = 61, q.corners_over_60 = 1; },
         "from their faces'"},
    };
    EXPECT_TRUE(figures::quality_misses(good).empty());
    for (const fixture &c : cases) {
        SCOPED_TRACE(c.name);
        figures::quality q = good;
        c.spoil(q);
        const std::vector<std::string> misses = figures::quality_misses(q);
        ASSERT_EQ(misses.size(), 1u);
        EXPECT_NE(misses[0].find(c.said), std::string::npos) << misses[0];
    }
}

TEST(Descriptor, ZeroUntilBound) {
    // Nothing in this program binds it, so it is as the program finds it at start-up.
    EXPECT_EQ(zorvi.vertex, nullptr);
    EXPECT_EQ(zorvi.vidx, nullptr);
    EXPECT_EQ(zorvi.normal, nullptr);
    EXPECT_EQ(zorvi.nidx, nullptr);
    EXPECT_EQ(zorvi.uv, nullptr);
    EXPECT_EQ(zorvi.count, 0);
}

// The binding that the renderer, the benchmark's reference, the fingerprint and these tests draw or
// measure: each table in its own place and all 6192 corners, as the viewer binds them.
TEST(Descriptor, Group01BindingDrawsEveryCornerOfEachTable) {
    const mesh_group g = Group01_binding();
    EXPECT_EQ(g.vertex, Group01_vertex);
    EXPECT_EQ(g.vidx, Group01_vidx);
    EXPECT_EQ(g.normal, Group01_normal);
    EXPECT_EQ(g.nidx, Group01_nidx);
    EXPECT_EQ(g.uv, Group01_uv);
    EXPECT_EQ(g.count, 6192);
}

TEST(Generator, RegeneratesTheCommittedTablesByteForByte) {
    char path[] = "/tmp/Group01-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string cmd = std::string("'") + GENMODEL_PATH + "' '" + path + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const std::string fresh = slurp(path), committed = slurp(TABLES_SOURCE);
    std::remove(path);
    ASSERT_FALSE(committed.empty());
    EXPECT_TRUE(fresh == committed) << "model/Group01.cpp differs from what model/gen/genmodel.cpp writes";
}

}  // namespace
