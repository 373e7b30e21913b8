#pragma once
// Immediate-mode debug lines: whatever is added during a frame is drawn (depth-tested) by the
// cameras on the window, then cleared.

#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::render {

struct GizmoVertex {
    glm::vec3 position;
    glm::vec4 color;  // linear RGBA
};

struct Gizmos {
    std::vector<GizmoVertex> vertices;  // pairs: one line per two vertices

    void line(glm::vec3 from, glm::vec3 to, glm::vec4 color) {
        vertices.push_back({from, color});
        vertices.push_back({to, color});
    }
    // The twelve edges of an axis-aligned box.
    void box(glm::vec3 min, glm::vec3 max, glm::vec4 color);
    void clear() { vertices.clear(); }
};

}  // namespace engine::render
