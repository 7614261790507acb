// What any built-in model keeps, written once: the tables' counts and pieces, which the viewer and
// its documents rely on, and the outer limits of its positions, which the camera's distance relies
// on. The generator builds to them, and figures::agreed_misses holds any tables to them.
#pragma once

namespace agreed {

constexpr int vertices = 1046, corners = 6192;
// Three pieces: the body, and two eyes that are mirror images of each other.
constexpr int body_vertices = 818, body_triangles = 1616, eye_vertices = 114, eye_triangles = 224;
constexpr int open_edges = 32, edges_of_two = 3080;
// Where the pieces' entries go: the body in 0-274 and 503-1045, the eyes between; the body's
// triangles in 0-523 and 972-2063, the eyes' between.
constexpr int first_eye_entry = 275, first_eye_triangle = 524;

// The body's edges: every triangle has three, an open edge belongs to one triangle, any other to two.
constexpr int body_edges = (3 * body_triangles + open_edges) / 2;
static_assert((3 * body_triangles + open_edges) % 2 == 0, "open edges and triangles must pair up");
static_assert(3 * (body_triangles + 2 * eye_triangles) == 2 * edges_of_two + open_edges,
              "the edges of two triangles and the open ones account for every corner");
// Euler's relation for a surface of genus g with b openings: V - E + F = 2 - 2g - b. The body
// has no handles, so its counts fix how many openings it has.
constexpr int genus = 0;
constexpr int openings = 2 - 2 * genus - (body_vertices - body_edges + body_triangles);
static_assert(openings == 8, "818 vertices, 1616 triangles and 32 open edges leave a sphere with 8 openings");
static_assert(open_edges % openings == 0, "every opening is rimmed by the same number of edges");
constexpr int opening_edges = open_edges / openings;

// Every position within this box and this far of the origin, so that the camera, 100 units away,
// never cuts the model; and across (x) and along (z) at least this much, so that the picture keeps
// its size on the screen.
constexpr double x_most = 26.499872, y_least = -8.869923, y_most = 7.555009;
constexpr double z_least = -20.49234, z_most = 20.118382;
constexpr double radius_most = 30.756;
constexpr double span_least = 50, length_least = 38;
// No position's mirror image (-x, y, z) farther than this from a position.
constexpr double mirror_gap_most = 0.81;

}  // namespace agreed
