// The model's agreed figures, written once: the generator builds to them and checks them.
#pragma once

#include <glm/glm.hpp>

namespace agreed {

using vec = glm::dvec3;

constexpr int vertices = 1046, corners = 6192;
// Three pieces: the body, and two eyes that are mirror images of each other in fixed boxes.
constexpr int body_vertices = 818, body_triangles = 1616, eye_vertices = 114, eye_triangles = 224;
constexpr int open_edges = 32, edges_of_two = 3080;
constexpr vec eye_lo{0.12, 0.54, -11.58}, eye_hi{2.23, 2.23, -9.42};  // the +x eye's box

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

constexpr double x_max = 26.499872, y_min = -8.869923, y_max = 7.555009;
constexpr double z_min = -20.49234, z_max = 20.118382;
constexpr double mean[3] = {0.013, 0.476, -6.786};  // to three decimals
constexpr double radius_lo = 30.7555, radius_hi = 30.756;
constexpr double radius = 30.75575;  // the middle of that range, which the fitting aims at
constexpr int mirrored = 941;        // positions whose mirror image (-x, y, z) is another position
constexpr double farthest_mirror_lo = 0.805, farthest_mirror_hi = 0.81;
constexpr double farthest_mirror = 0.8075;  // the middle
constexpr vec first_positions[3] = {
    {1.693474, -1.376648, 18.219358}, {1.179369, 0.161047, 19.708656}, {0.937668, -0.864953, 19.479013}};
constexpr vec first_normals[3] = {
    {0.560401, -0.620709, 0.548334}, {0.533364, -0.120925, 0.837198}, {0.396157, -0.557991, 0.729181}};
constexpr int first_triangles[4][3] = {{0, 1, 2}, {0, 3, 1}, {4, 2, 5}, {4, 0, 2}};
constexpr int last_triangle[3] = {100, 99, 95};
constexpr vec last_position = {-4.770535, -1.892403, -3.136249};
// Where the pieces' entries go: the body in 0-274 and 503-1045, the eyes between.
constexpr int first_eye_entry = 275, first_eye_triangle = 524;

}  // namespace agreed
