// The built-in model's tables: the built ray put in the tables' order, and written as C++.
#pragma once

#include <vector>

#include "model/gen/mesh.h"

namespace gen {

// The finished model in the tables' own order, every value rounded to the six decimals written.
struct model {
    std::vector<vec> pos, nor;
    std::vector<int> idx;
};

// The built body and eye with their normals.
struct built {
    mesh body;
    std::vector<vec> body_n;
    mesh e;  // the +x eye; the other is its mirror image
    std::vector<vec> eye_n;
};

// The body's entries in 0-274 and 503-1045 and its triangles in 0-523 and 972-2063, in the order
// they were built; the +x eye's in 275-388 and triangles 524-747, the -x eye's after it; every
// value rounded to the six decimals written.
model order_tables(const built &b);

// Writes the tables as the source file model/Group01.cpp.
void write_source(const model &o, const char *path);

}  // namespace gen
