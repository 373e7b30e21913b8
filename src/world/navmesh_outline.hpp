#pragma once
// The horizontal point-in-polygon test shared by the jump-link pass and the queries.

#include <span>

#include <glm/vec3.hpp>

namespace brickfire::navmesh {

// Edge values smaller than this count as "on the edge's line" and are ignored.
inline constexpr float outline_tolerance = 0.000001f;

// True when (x, z) lies inside the outline `verts` or on its border, judged on x and z only, for
// either winding: every edge's side value of magnitude at least `outline_tolerance` has the same
// sign. An outline without such an edge (or without vertices) holds every point.
bool outline_holds(std::span<const glm::vec3> verts, float x, float z);

}  // namespace brickfire::navmesh
