// Fitting the built ray to the model's agreed figures (agreed.h).
//
// Met here exactly: the counts and pieces, the bounds, the mean, the radius, the mirror figures and
// the first and last entries. The shape (anatomy.h) chooses everything else. Four knobs (knobs in
// mesh.h) are solved, each for the figure it moves most: how far the inner vertices of the
// disc's front half lean towards the snout (the mean z), how low the wing tips hang (the mean
// y), the tail's bend (the farthest mirror image) and the share of it the back of the
// disc takes (the mean x).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "model/gen/agreed.h"
#include "model/gen/anatomy.h"
#include "model/gen/figures.h"
#include "model/gen/mesh.h"
#include "model/gen/tables.h"

namespace gen {

// The generator's steps after the layout, for one set of knobs: the body built (build_body), fitted
// to the agreed bounds, the tail bent and the first and last entries pinned, the normals made
// and smoothed, the eye built, and all put in the tables' order (order_tables): the tables, and
// notes on what moved. solve runs it for every trial of the knobs, genmodel once more with theirs.
model assemble(const anatomy &shape, const layout &l, const knobs &k, std::vector<std::string> *notes = nullptr);

// Solves the knobs for the shape; stops, saying which, when a knob's range cannot meet its figure.
knobs solve(const anatomy &shape, const layout &l);

// How well the model's triangles are made.
figures::quality measure_quality(const model &o);

// The agreed figures the tables miss, each said in a line; empty when every one holds (the check
// model_test holds the built-in tables to, figures::agreed_misses).
std::vector<std::string> broken_figures(const model &o);

}  // namespace gen
