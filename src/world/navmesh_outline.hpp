#pragma once
// The horizontal point-in-polygon test shared by the jump-link pass and the queries; inline, as
// the polygon scans of the queries run it for nearly every polygon.

#include <cmath>
#include <span>

#include <glm/vec3.hpp>

namespace brickfire::navmesh {

// Edge values smaller than this count as "on the edge's line" and are ignored.
inline constexpr float outline_tolerance = 0.000001f;

// True when (x, z) lies inside the outline `verts` or on its border, judged on x and z only, for
// either winding: every edge's side value of magnitude at least `outline_tolerance` has the same
// sign. An outline without such an edge (or without vertices) holds every point.
inline bool outline_holds(std::span<const glm::vec3> verts, float x, float z) {
    bool positive = false;
    bool negative = false;
    // Edge k runs from vertex k to vertex k + 1, the last one back to vertex 0.
    for (size_t k = 0; k < verts.size(); ++k) {
        const glm::vec3& from = verts[k];
        const glm::vec3& to = k + 1 < verts.size() ? verts[k + 1] : verts[0];
        const float side = (z - from.z) * (to.x - from.x) - (x - from.x) * (to.z - from.z);
        if (!(std::fabs(side) >= outline_tolerance)) {
            continue;
        }
        (side > 0 ? positive : negative) = true;
        if (positive && negative) {
            return false;
        }
    }
    return true;
}

}  // namespace brickfire::navmesh
