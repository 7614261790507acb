// Fitting the built ray to the model's agreed figures.
//
// Agreed and fixed, and met here exactly: 1046 entries of each kind and 6192 corners; three pieces
// (the body: 818 vertices and 1616 triangles, 32 open edges in 8 openings of 4; two mirror-image
// eyes of 114 vertices and 224 triangles in fixed boxes); 3080 edges of two triangles; the bounds
// x +-26.499872, y -8.869923 .. 7.555009, z -20.49234 .. 20.118382; the mean of the positions
// (0.013, 0.476, -6.786) and the radius 30.7555 .. 30.756; 941 positions whose mirror image
// (-x, y, z) is another position, the farthest mirror image 0.805 .. 0.81 away; the first three
// positions and normals, the first four triangles, the last triangle and the last position.
//
// Free for the shape to choose: everything else: the outline, the thickness, the stroke, the tail,
// where the slits are, how the vertices are laid out. Four knobs are solved so the shape meets the
// figures it moves most: the grid's crowding towards the snout (mean z), how soon the wing drops
// after its knee (mean y), and the amplitude and narrowness of the tail's bend (the farthest
// mirror image and mean x).
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/gen/anatomy.h"
#include "model/gen/figures.h"

namespace gen {

// Whatever stops the generator: said once, by main.
struct failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace agreed {
constexpr int vertices = 1046, corners = 6192;
constexpr int body_vertices = 818, body_triangles = 1616, eye_vertices = 114, eye_triangles = 224;
constexpr int openings = 8;
constexpr double x_max = 26.499872, y_min = -8.869923, y_max = 7.555009;
constexpr double z_min = -20.49234, z_max = 20.118382;
constexpr double mean[3] = {0.013, 0.476, -6.786};
constexpr double radius = 30.75575;         // middle of 30.7555 .. 30.756
constexpr double farthest_mirror = 0.8075;  // middle of 0.805 .. 0.81
constexpr int mirrored = 941;
constexpr vec first_positions[3] = {
    {1.693474, -1.376648, 18.219358}, {1.179369, 0.161047, 19.708656}, {0.937668, -0.864953, 19.479013}};
constexpr vec first_normals[3] = {
    {0.560401, -0.620709, 0.548334}, {0.533364, -0.120925, 0.837198}, {0.396157, -0.557991, 0.729181}};
constexpr vec last_position = {-4.770535, -1.892403, -3.136249};
}  // namespace agreed

// The finished model in the tables' own order, every value rounded to the six decimals written.
struct model {
    std::vector<vec> pos, nor;
    std::vector<int> idx;
};

// The knobs the fitting solves.
struct knobs {
    double crowding, drop;
    double bend = 0.4;   // the tail's largest sideways shift
    double sharp = 2.0;  // narrowness of the bend along the tail
};

// Builds the ray of `shape` with these knobs and fits it: the tables, and notes on what moved.
model assemble(const anatomy &shape, const knobs &k, std::vector<std::string> *notes = nullptr);

// Solves the knobs for the shape.
knobs solve(const anatomy &shape);

// How well the model's triangles are made.
figures::quality measure_quality(const model &o);

// The agreed figures the tables miss, each said in a line; empty when every one holds.
std::vector<std::string> broken_figures(const model &o);

}  // namespace gen
