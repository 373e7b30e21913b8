/*
 * Expands a box into separate line segments for the gizmo vertex list.
 */
#include "engine/render/gizmos.hpp"

namespace engine::render {

void Gizmos::box(glm::vec3 min, glm::vec3 max, glm::vec4 color) {
    auto corner = [&](int i) { return glm::vec3(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z); };
    for (int i = 0; i < 8; ++i) {
        for (int axis : {1, 2, 4}) {
            // Joining only from the clear bit gives each edge once: corner 0 to 1, not back.
            if ((i & axis) == 0) {
                line(corner(i), corner(i | axis), color);
            }
        }
    }
}

}  // namespace engine::render
