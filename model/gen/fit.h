// Fitting the built ray to the model's agreed figures (agreed.h).
//
// Met here exactly: the counts and pieces, the bounds, the mean, the radius, the mirror figures and
// the first and last entries. The shape (anatomy.h) chooses everything else. Four knobs (knobs in
// anatomy.h) are solved, each for the figure it moves most: how far the inner vertices of the
// disc's front half lean towards the snout (the mean z), how low the wing tips hang (the mean
// y), the tail's bend (the farthest mirror image) and the share of it the back of the
// disc takes (the mean x).
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/gen/agreed.h"
#include "model/gen/anatomy.h"
#include "model/gen/figures.h"
#include "model/gen/mesh.h"

namespace gen {

// Whatever stops the generator: said once, by main.
struct failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The finished model in the tables' own order, every value rounded to the six decimals written.
struct model {
    std::vector<vec> pos, nor;
    std::vector<int> idx;
};

// Builds the ray of `shape` with these knobs and fits it: the tables, and notes on what moved.
model assemble(const anatomy &shape, const layout &l, const knobs &k, std::vector<std::string> *notes = nullptr);

// Solves the knobs for the shape; stops, saying which, when a knob's range cannot meet its figure.
knobs solve(const anatomy &shape, const layout &l);

// How well the model's triangles are made.
figures::quality measure_quality(const model &o);

// The agreed figures the tables miss, each said in a line; empty when every one holds (the check
// model_test holds the built-in tables to, figures::agreed_misses).
std::vector<std::string> broken_figures(const model &o);

}  // namespace gen
