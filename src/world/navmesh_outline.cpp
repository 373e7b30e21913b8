#include "src/world/navmesh_outline.hpp"

#include <cmath>

namespace brickfire::navmesh {

bool outline_holds(std::span<const glm::vec3> verts, float x, float z) {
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
