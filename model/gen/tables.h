// The built-in model's tables: the fitted ray put in the tables' agreed order, and written as C++.
#pragma once

#include <array>
#include <vector>

#include "model/gen/mesh.h"

namespace gen {

// The finished model in the tables' own order, every value rounded to the six decimals written.
struct model {
    std::vector<vec> pos, nor;
    std::vector<int> idx;
};

// The fitted body and eye, with what must come first and last in the tables.
struct fitted {
    std::vector<vec> p, n;       // the body's positions and normals
    std::vector<triangle> t;     // the body's triangles, the openings left out
    std::array<int, 6> first{};  // the body vertices that become entries 0 to 5
    int last = -1;               // the body vertex that becomes the last entry
    eye e;                       // the +x eye; the other is its mirror image
    std::vector<vec> eye_n;
};

// The agreed first four triangles and last one, the body's entries in 0-274 and 503-1045 with
// the pinned ones in place, the eyes in 275-502 between the body's triangles 523 and 748; every
// value rounded to the six decimals written.
model order_tables(const fitted &f);

// Writes the tables as the source file model/Group01.cpp.
void write_source(const model &o, const char *path);

}  // namespace gen
