#pragma once
// Scenes for the collision world's tests and benchmarks: generated meshes and small builders.
// Generated input is always valid, so a refusal is a broken invariant.

#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/fatal.hpp"

#include "engine/physics/collision_world.hpp"

namespace engine::physics::testing {

// A height field of `cells` x `cells` squares of `cell` metres centred on the origin, two
// triangles each, with gentle bumps of `bump` metres.
inline std::shared_ptr<const TriangleMeshData> height_field(int cells, float cell, float bump) {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    const float half = 0.5f * cells * cell;
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x) {
            const float px = x * cell - half, pz = z * cell - half;
            vertices.emplace_back(px, bump * std::sin(px * 0.3f) * std::cos(pz * 0.2f), pz);
        }
    const auto at = [&](int x, int z) { return static_cast<std::uint32_t>(z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x)
            indices.insert(indices.end(),
                           {at(x, z), at(x, z + 1), at(x + 1, z), at(x + 1, z), at(x, z + 1), at(x + 1, z + 1)});
    auto built = TriangleMeshData::build(std::move(vertices), std::move(indices));
    if (!built) fatal(built.error());
    return built.value();
}

// The twelve triangles of an axis-aligned box with corners `low` and `high`.
inline std::shared_ptr<const TriangleMeshData> box_mesh(glm::vec3 low, glm::vec3 high) {
    std::vector<glm::vec3> v;
    for (int i = 0; i < 8; ++i) v.emplace_back(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
    std::vector<std::uint32_t> idx = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                      2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    auto built = TriangleMeshData::build(std::move(v), std::move(idx));
    if (!built) fatal(built.error());
    return built.value();
}

inline ColliderHandle add(CollisionWorld& world, ColliderDesc desc) {
    auto added = world.add(std::move(desc));
    if (!added) fatal(added.error());
    return added.value();
}

inline ColliderDesc solid(Shape shape, glm::vec3 position, std::uint64_t id,
                          glm::quat rotation = glm::identity<glm::quat>()) {
    ColliderDesc desc;
    desc.shape = std::move(shape);
    desc.pose = {position, rotation};
    desc.user_id = id;
    return desc;
}

}  // namespace engine::physics::testing
