#pragma once
// Generated meshes with positions, normals, UV0, tangents and 32-bit triangle lists, front faces
// counter-clockwise seen from outside.

#include <cstdint>

#include <glm/vec3.hpp>

#include "engine/asset/mesh.hpp"

namespace engine::render {

// A sphere centred on the origin; `sectors` around Y (at least 3), `stacks` pole to pole (at least 2).
asset::Mesh uv_sphere(float radius, uint32_t sectors = 32, uint32_t stacks = 18);
// A box centred on the origin with full side lengths `size`; each face has its own vertices.
asset::Mesh cuboid(glm::vec3 size);
// A rectangle in the XY plane facing +Z, centred on the origin.
asset::Mesh rectangle(float width, float height);

}  // namespace engine::render
