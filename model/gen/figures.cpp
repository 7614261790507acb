// Computes the shape figures of a triangle-mesh model (see figures.h).
#include "model/gen/figures.h"

#include "model/gen/agreed.h"

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numeric>
#include <utility>

namespace figures {
namespace {

// Taking a reference to an array of three keeps the length in the type, so an array of another
// length does not compile; make_vec3 alone would read three doubles from any pointer.
glm::dvec3 at(const double (&p)[3]) { return glm::make_vec3(p); }

// Left squared so that nearest can compare many distances and take a single root at the end;
// squaring does not change which one is least.
double dist2(const glm::dvec3 &a, const glm::dvec3 &b) {
    const glm::dvec3 d = a - b;
    return glm::dot(d, d);
}

// Climbs to the root of v's tree, the entry that is its own parent, and shortens the path on the
// way by pointing the entries it visits at their grandparents. With the chain 3 -> 2 -> 1 -> 0,
// find(3) sets parent[3] to 1, moves to 1, sets parent[1] to 0 and returns 0.
int find(std::vector<int> &parent, int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
}

// Nearest distance from point p to any vertex of the list.
double nearest(const tables &t, const glm::dvec3 &p, const std::vector<int> &among) {
    // With an empty list this stays infinite, and so does the result, so a piece without vertices
    // can never pass for a close match.
    double best = INFINITY;
    for (int j : among) best = std::min(best, dist2(p, at(t.vertex[j])));
    return std::sqrt(best);
}

// A corner's position index is in range.
bool valid(const tables &t, int k) { return t.vidx[k] >= 0 && t.vidx[k] < t.vertex_count; }

// Callers test this before they look up positions by corner, because the lookups themselves check
// no index.
bool valid_triangle(const tables &t, int f) { return valid(t, 3 * f) && valid(t, 3 * f + 1) && valid(t, 3 * f + 2); }

// Indices out of range, entries no corner uses, and corners whose normal index differs.
void count_index_use(const tables &t, report &r) {
    std::vector<char> pos_used(t.vertex_count, 0), nor_used(t.normal_count, 0);
    for (int k = 0; k < t.index_count; ++k) {
        const int v = t.vidx[k], n = t.nidx[k];
        // Skipping the corner here keeps the two writes below inside their arrays. A corner with
        // one bad index marks neither entry, so its other, good index may turn up among the unused
        // ones too.
        if (v < 0 || v >= t.vertex_count || n < 0 || n >= t.normal_count) {
            ++r.indices_out_of_range;
            continue;
        }
        pos_used[v] = 1;
        nor_used[n] = 1;
        if (v != n) ++r.nidx_differs;
    }
    r.unused_positions = static_cast<int>(std::count(pos_used.begin(), pos_used.end(), 0));
    r.unused_normals = static_cast<int>(std::count(nor_used.begin(), nor_used.end(), 0));
}

// Normals of other than unit length, and texture coordinates other than zero.
void check_entries(const tables &t, report &r) {
    for (int i = 0; i < t.normal_count; ++i) {
        const double len = glm::length(at(t.normal[i]));
        // The absolute error catches both directions: lengths 0.98 and 1.02 each give 0.02.
        r.worst_normal_length_error = std::max(r.worst_normal_length_error, std::fabs(len - 1));
    }
    for (int i = 0; i < t.uv_count; ++i)
        if (t.uv[i][0] != 0.0 || t.uv[i][1] != 0.0) ++r.nonzero_uv;
}

using edge_map = std::map<std::pair<int, int>, int>;  // (lower, higher vertex) -> triangles using it

// Winding against the corners' normals and repeated corners; returns how often each edge is used.
edge_map check_triangles(const tables &t, report &r) {
    edge_map edge_use;
    for (int f = 0; f < t.index_count / 3; ++f) {
        const int *c = t.vidx + 3 * f;
        if (!valid_triangle(t, f)) continue;
        // Such a triangle has no area and no direction, and would add an edge from a vertex to
        // itself, so it is left out of the winding test and of the edge counts.
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) {
            ++r.repeated_corner;
            continue;
        }
        const glm::dvec3 a = at(t.vertex[c[0]]);
        // Points to the side from which the corners run counter-clockwise: (0,0,0), (1,0,0),
        // (0,1,0) gives (0,0,1). Its length is twice the triangle's area, which does not matter
        // here as just the sign of `along` is used.
        const glm::dvec3 face = glm::cross(at(t.vertex[c[1]]) - a, at(t.vertex[c[2]]) - a);
        double along = 0;  // the face's normal against its corners' normals
        for (int k = 0; k < 3; ++k) {
            const int ni = t.nidx[3 * f + k];
            if (ni < 0 || ni >= t.normal_count) continue;
            along += glm::dot(face, at(t.normal[ni]));
        }
        // Written as a negation so that zero and NaN count as wrong too: a triangle whose corners
        // lie on one line, or one without a usable normal, does not pass. The three corners are
        // summed, so one normal leaning away is outweighed if the other two agree with the face.
        if (!(along > 0)) ++r.wrong_winding;
        for (int k = 0; k < 3; ++k) {
            // The modulo closes the triangle, from corner 2 back to corner 0. Ordering the pair
            // makes neighbours that walk the edge in opposite directions share one key.
            const int p = c[k], q = c[(k + 1) % 3];
            ++edge_use[{std::min(p, q), std::max(p, q)}];
        }
    }
    return edge_use;
}

// Edges used by one triangle, by two, and by more.
void count_edges(const edge_map &edge_use, report &r) {
    for (const auto &e : edge_use) {
        if (e.second == 1)
            ++r.edges_of_one;
        else if (e.second == 2)
            ++r.edges_of_two;
        else
            ++r.edges_of_more;
    }
}

// Bounds, mean, radius.
void measure_extent(const tables &t, report &r) {
    // Starting from the opposite infinities lets the first position set both bounds, so a model
    // lying wholly on one side of the origin is not stretched to include it.
    r.lo = glm::dvec3(INFINITY);
    r.hi = glm::dvec3(-INFINITY);
    r.mean = glm::dvec3(0);
    for (int i = 0; i < t.vertex_count; ++i) {
        const glm::dvec3 p = at(t.vertex[i]);
        r.lo = glm::min(r.lo, p);
        r.hi = glm::max(r.hi, p);
        r.mean += p;
        // Measured from the origin, not from the mean, since agreed::radius_most limits the
        // distance from the origin.
        r.radius = std::max(r.radius, glm::length(p));
    }
    r.mean /= double(t.vertex_count);
}

// Duplicates and mirror symmetry: brute force is fine for a few thousand entries.
void check_duplicates_and_mirror(const tables &t, report &r) {
    std::vector<int> all(t.vertex_count);
    std::iota(all.begin(), all.end(), 0);
    for (int i = 0; i < t.vertex_count; ++i) {
        // Starting at i + 1 counts each equal pair once; three equal positions make three pairs.
        for (int j = i + 1; j < t.vertex_count; ++j)
            if (at(t.vertex[i]) == at(t.vertex[j])) ++r.duplicate_positions;
        // The search includes the vertex itself, so one on the plane x = 0 is its own mirror image
        // at distance 0.
        const double d = nearest(t, mirror(at(t.vertex[i])), all);
        if (d <= 0.0001) ++r.mirrored_positions;
        r.farthest_mirror = std::max(r.farthest_mirror, d);
    }
}

// Pieces: vertices joined by triangles, each with its triangles, box and open edges.
void find_pieces(const tables &t, const edge_map &edge_use, report &r) {
    const int nt = t.index_count / 3;
    std::vector<int> parent(t.vertex_count);
    std::iota(parent.begin(), parent.end(), 0);
    for (int f = 0; f < nt; ++f) {
        if (!valid_triangle(t, f)) continue;
        // `a` is a root and stays one while the other two corners' roots are hung under it; if
        // they already share it, the assignment changes nothing.
        const int a = find(parent, t.vidx[3 * f]);
        for (int k = 1; k < 3; ++k) parent[find(parent, t.vidx[3 * f + k])] = a;
    }
    std::map<int, int> piece_of_root;
    for (int v = 0; v < t.vertex_count; ++v) {
        // Walking the vertices upwards numbers the pieces by their lowest vertex and leaves each
        // vertex list ascending. agreed_misses relies on both: piece 0 is the one holding vertex
        // 0, and ranges needs sorted input. A vertex in no triangle becomes a piece of its own.
        const int root = find(parent, v);
        auto it = piece_of_root.find(root);
        if (it == piece_of_root.end()) {
            // The size is read before the new piece is pushed, so it is the index that piece is
            // about to get.
            it = piece_of_root.emplace(root, static_cast<int>(r.pieces.size())).first;
            piece p{};
            p.lo = glm::dvec3(INFINITY);
            p.hi = glm::dvec3(-INFINITY);
            r.pieces.push_back(p);
        }
        piece &p = r.pieces[it->second];
        p.vertices.push_back(v);
        p.lo = glm::min(p.lo, at(t.vertex[v]));
        p.hi = glm::max(p.hi, at(t.vertex[v]));
    }
    for (int f = 0; f < nt; ++f)
        if (valid(t, 3 * f)) r.pieces[piece_of_root[find(parent, t.vidx[3 * f])]].triangles.push_back(f);
    // Either end of the edge would do, as the triangle that uses it has joined both into one
    // piece.
    for (const auto &e : edge_use)
        if (e.second == 1) ++r.pieces[piece_of_root[find(parent, e.first.first)]].open_edges;
}

}  // namespace

report measure(const tables &t) {
    report r;
    count_index_use(t, r);
    check_entries(t, r);
    // The edge map has to come first: count_edges sorts its counts into one, two and more, and
    // find_pieces hands the open edges to their pieces.
    const edge_map edge_use = check_triangles(t, r);
    count_edges(edge_use, r);
    measure_extent(t, r);
    check_duplicates_and_mirror(t, r);
    find_pieces(t, edge_use, r);
    return r;
}

// Goes both ways because one is not enough: if b had an extra vertex far from everything in a's
// image, the pass from a would still find a near partner for each of its own.
double mirror_gap(const tables &t, const piece &a, const piece &b) {
    double worst = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const piece &from = pass ? b : a, &to = pass ? a : b;
        for (int v : from.vertices) {
            worst = std::max(worst, nearest(t, mirror(at(t.vertex[v])), to.vertices));
        }
    }
    return worst;
}

namespace {

// Angle between two vectors in degrees; atan2 keeps it accurate near 0 and 180.
double angle_between(const glm::dvec3 &a, const glm::dvec3 &b) {
    // Both arguments grow with the product of the lengths, so the vectors need not be of unit
    // length. A zero vector gives atan2(0, 0), which is 0 degrees.
    return glm::degrees(std::atan2(glm::length(glm::cross(a, b)), glm::dot(a, b)));
}

glm::dvec3 corner_at(const tables &t, int f, int k) { return at(t.vertex[t.vidx[3 * f + k]]); }

// The face normal by the winding, unscaled; zero for a triangle of zero area.
glm::dvec3 face_normal(const tables &t, int f) {
    const glm::dvec3 a = corner_at(t, f, 0);
    return glm::cross(corner_at(t, f, 1) - a, corner_at(t, f, 2) - a);
}

// The triangle's indices must be valid. One with a repeated corner comes out at 0 degrees, through
// a side of zero length, and so counts as thin instead of being passed over.
double smallest_angle_of(const tables &t, int f) {
    double smallest = 180;
    for (int k = 0; k < 3; ++k) {
        const glm::dvec3 p = corner_at(t, f, k);
        smallest =
            std::min(smallest, angle_between(corner_at(t, f, (k + 1) % 3) - p, corner_at(t, f, (k + 2) % 3) - p));
    }
    return smallest;
}

// Takes its own copy to sort. An even count averages the middle two: 10, 20, 40, 50 gives 30.
// Empty input gives 0, which quality_misses reports as under 30.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

void measure_angles(const tables &t, quality &q) {
    std::vector<double> smallest;
    for (int f = 0; f < t.index_count / 3; ++f) {
        if (!valid_triangle(t, f)) continue;
        smallest.push_back(smallest_angle_of(t, f));
        q.smallest_angle = std::min(q.smallest_angle, smallest.back());
        if (smallest.back() < 10) {
            ++q.triangles_under_10;
            q.thin_at.push_back((corner_at(t, f, 0) + corner_at(t, f, 1) + corner_at(t, f, 2)) / 3.0);
        }
    }
    q.median_smallest_angle = median(smallest);
}

// The turn between the faces across every edge of exactly two triangles of nonzero area.
void measure_turns(const tables &t, quality &q) {
    std::map<std::pair<int, int>, std::vector<int>> faces_of_edge;
    for (int f = 0; f < t.index_count / 3; ++f) {
        if (!valid_triangle(t, f)) continue;
        for (int k = 0; k < 3; ++k) {
            const int p = t.vidx[3 * f + k], r = t.vidx[3 * f + (k + 1) % 3];
            // A triangle 5, 5, 7 skips the pair 5-5 but enters itself twice under 5-7; the test
            // for zero area below then drops that edge.
            if (p != r) faces_of_edge[{std::min(p, r), std::max(p, r)}].push_back(f);
        }
    }
    for (const auto &e : faces_of_edge) {
        // Open edges have no second face to turn to, and with three or more faces there is no
        // single turn to measure.
        if (e.second.size() != 2) continue;
        const glm::dvec3 a = face_normal(t, e.second[0]), b = face_normal(t, e.second[1]);
        // Without a direction the angle would come out as 0 and pass for a flat join.
        if (a == glm::dvec3(0) || b == glm::dvec3(0)) continue;
        // The angle between the normals: 0 where the faces lie flat, 90 at a cube's edge, near 180
        // where one folds back onto the other. It presumes both are wound the same way; a flat
        // neighbour wound backwards reads as 180.
        const double turn = angle_between(a, b);
        q.largest_turn = std::max(q.largest_turn, turn);
        if (turn > 60) {
            ++q.edges_over_60;
            q.folds_at.push_back((at(t.vertex[e.first.first]) + at(t.vertex[e.first.second])) / 2.0);
        }
    }
}

// The gap between each corner's normal and its triangle's face normal.
void measure_normal_gaps(const tables &t, quality &q) {
    for (int f = 0; f < t.index_count / 3; ++f) {
        if (!valid_triangle(t, f)) continue;
        const glm::dvec3 face = face_normal(t, f);
        if (face == glm::dvec3(0)) continue;
        for (int k = 0; k < 3; ++k) {
            const int n = t.nidx[3 * f + k];
            if (n < 0 || n >= t.normal_count) continue;
            // Taken per corner, not per normal, so one normal shared by six triangles is compared
            // with six faces and can count up to six times in corners_over_60.
            const double gap = angle_between(at(t.normal[n]), face);
            q.largest_normal_gap = std::max(q.largest_normal_gap, gap);
            if (gap > 60) ++q.corners_over_60;
        }
    }
}

}  // namespace

quality measure_quality(const tables &t) {
    quality q;
    measure_angles(t, q);
    measure_turns(t, q);
    measure_normal_gaps(t, q);
    return q;
}

std::vector<std::string> quality_misses(const quality &q) {
    std::vector<std::string> misses;
    // The text is built whether or not the figure is bad, so each message must be valid for good
    // figures too.
    auto miss = [&](bool bad, const std::string &what) {
        if (bad) misses.push_back(what);
    };
    const auto n = [](auto v) { return std::to_string(v); };
    miss(q.triangles_under_10 > 0, n(q.triangles_under_10) +
                                       " triangles with an angle under 10 degrees (the smallest is " +
                                       n(q.smallest_angle) + ")");
    miss(q.median_smallest_angle < 30, "the median smallest angle is " + n(q.median_smallest_angle) + ", under 30");
    miss(q.edges_over_60 > 0,
         n(q.edges_over_60) + " shared edges turn by over 60 degrees (the largest by " + n(q.largest_turn) + ")");
    miss(q.corners_over_60 > 0, n(q.corners_over_60) +
                                    " corners' normals over 60 degrees from their faces' (the largest " +
                                    n(q.largest_normal_gap) + ")");
    return misses;
}

std::vector<std::string> agreed_misses(const tables &t) {
    std::vector<std::string> misses;
    auto want = [&](bool ok, const std::string &what) {
        if (!ok) misses.push_back(what);
    };
    const auto n = [](auto v) { return std::to_string(v); };
    want(t.vertex_count == agreed::vertices && t.normal_count == agreed::vertices && t.index_count == agreed::corners,
         n(agreed::vertices) + " entries and " + n(agreed::corners) + " corners (there are " + n(t.vertex_count) +
             " and " + n(t.index_count) + ")");
    // Returning here also keeps the piece tests below from comparing ranges worked out for other
    // sizes.
    if (!misses.empty()) return misses;  // the figures below count on those sizes
    const report r = measure(t);
    want(r.indices_out_of_range == 0 && r.unused_positions == 0 && r.unused_normals == 0 && r.nidx_differs == 0 &&
             r.repeated_corner == 0,
         "every entry used, once a corner, each corner's normal the entry of its position");
    want(r.wrong_winding == 0, "every triangle wound counter-clockwise seen from outside");
    want(r.duplicate_positions == 0, "no two positions equal");
    want(r.worst_normal_length_error <= 1e-6, "normals of unit length");
    want(r.nonzero_uv == 0, "texture coordinates all zero");
    want(r.lo.x >= -agreed::x_most && r.hi.x <= agreed::x_most && r.lo.y >= agreed::y_least &&
             r.hi.y <= agreed::y_most && r.lo.z >= agreed::z_least && r.hi.z <= agreed::z_most,
         "every position within x " + n(-agreed::x_most) + " .. " + n(agreed::x_most) + ", y " + n(agreed::y_least) +
             " .. " + n(agreed::y_most) + ", z " + n(agreed::z_least) + " .. " + n(agreed::z_most) + " (they reach x " +
             n(r.lo.x) + " .. " + n(r.hi.x) + ", y " + n(r.lo.y) + " .. " + n(r.hi.y) + ", z " + n(r.lo.z) + " .. " +
             n(r.hi.z) + ")");
    // Tighter than the box alone: its farthest corner, at x 26.5, y -8.87, z -20.49, lies about
    // 34.65 from the origin.
    want(r.radius <= agreed::radius_most,
         "every position within " + n(agreed::radius_most) + " of the origin (the farthest is " + n(r.radius) + ")");
    want(r.hi.x - r.lo.x >= agreed::span_least && r.hi.z - r.lo.z >= agreed::length_least,
         "a span of at least " + n(agreed::span_least) + " and a length of at least " + n(agreed::length_least) +
             " (they are " + n(r.hi.x - r.lo.x) + " and " + n(r.hi.z - r.lo.z) + ")");
    want(r.farthest_mirror <= agreed::mirror_gap_most, "every mirror image within " + n(agreed::mirror_gap_most) +
                                                           " of a position (the farthest is " + n(r.farthest_mirror) +
                                                           ")");
    want(r.edges_of_two == agreed::edges_of_two && r.edges_of_one == agreed::open_edges && r.edges_of_more == 0,
         n(agreed::edges_of_two) + " edges of two triangles, " + n(agreed::open_edges) + " of one");
    // The pieces: the body, then the +x eye, then its mirror image, each eye in a run of entries
    // and of triangles inside the body's.
    const int eye_entries_end = agreed::first_eye_entry + 2 * agreed::eye_vertices;
    const int eye_triangles_end = agreed::first_eye_triangle + 2 * agreed::eye_triangles;
    // With the agreed figures the eyes end before entry 503 and triangle 972, so these read
    // "0-274, 503-1045" and "0-523, 972-2063". Comparing whole strings checks the counts as well:
    // 275 + 543 entries make the body's 818.
    const std::string body_ranges[2] = {
        "0-" + n(agreed::first_eye_entry - 1) + ", " + n(eye_entries_end) + "-" + n(agreed::vertices - 1),
        "0-" + n(agreed::first_eye_triangle - 1) + ", " + n(eye_triangles_end) + "-" + n(agreed::corners / 3 - 1)};
    // The size is tested first, so that the pieces are indexed only when there are three.
    bool pieces = r.pieces.size() == 3 && ranges(r.pieces[0].vertices) == body_ranges[0] &&
                  ranges(r.pieces[0].triangles) == body_ranges[1] && r.pieces[0].open_edges == agreed::open_edges;
    // Stops at the first failure, so a good second eye cannot overwrite a bad first one. The eyes
    // must fill entries 275-388 and 389-502, and triangles 524-747 and 748-971.
    for (int k = 1; pieces && k < 3; ++k) {
        const piece &p = r.pieces[k];
        const int v0 = agreed::first_eye_entry + (k - 1) * agreed::eye_vertices,
                  t0 = agreed::first_eye_triangle + (k - 1) * agreed::eye_triangles;
        pieces = ranges(p.vertices) == n(v0) + "-" + n(v0 + agreed::eye_vertices - 1) &&
                 ranges(p.triangles) == n(t0) + "-" + n(t0 + agreed::eye_triangles - 1) && p.open_edges == 0;
    }
    want(pieces, "three pieces: the body of " + n(agreed::body_vertices) + " vertices and " +
                     n(agreed::body_triangles) + " triangles in entries " + body_ranges[0] +
                     ", and two eyes between, each closed");
    // Tested only once the pieces are right: otherwise indices 1 and 2 might not exist, and the
    // miss above has already been reported.
    want(!pieces || mirror_gap(t, r.pieces[1], r.pieces[2]) <= 1e-4, "the eyes mirror images of each other");
    return misses;
}

// Writes runs of consecutive numbers as "first-last" and lone ones as they are: 0, 1, 2, 5, 7, 8
// gives "0-2, 5, 7-8", and an empty list an empty string. A repeated number starts a new run, so
// 3, 3 gives "3, 3".
std::string ranges(const std::vector<int> &sorted) {
    std::string out;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        if (!out.empty()) out += ", ";
        out += std::to_string(sorted[i]);
        if (j > i) out += "-" + std::to_string(sorted[j]);
        i = j + 1;
    }
    return out;
}

}  // namespace figures
