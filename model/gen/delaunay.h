// Delaunay triangulation of points in the plane, for laying the mesh over the ray's outline.
#pragma once

#include <array>
#include <vector>

#include <glm/glm.hpp>

namespace gen {

// The triangles of the Delaunay triangulation of `points` (at least three, not all on one line),
// each counter-clockwise in (x, y) and given by indices into `points`. Ties between cocircular
// points are broken by the order of insertion, so the same points give the same triangles.
std::vector<std::array<int, 3>> delaunay(const std::vector<glm::dvec2> &points);

// The centre of the circle through a, b and c.
glm::dvec2 circumcentre(glm::dvec2 a, glm::dvec2 b, glm::dvec2 c);

}  // namespace gen
