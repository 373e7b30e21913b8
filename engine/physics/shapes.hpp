#pragma once
// Collider shapes and poses of the collision world. Lengths are in metres; a shape is centred
// on its pose. Triangle meshes share one bounding-volume tree between all their instances.

#include <cstdint>
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "engine/base/result.hpp"

namespace engine::physics {

// World placement of a shape: position of its centre and its rotation (unit quaternion).
struct Pose {
    glm::vec3 position{0.0f};
    glm::quat rotation = glm::identity<glm::quat>();
};

// A box given by its half extents along the local axes (each >= 0).
struct Cuboid {
    glm::vec3 half_extents{0.5f};
};

struct Sphere {
    float radius = 0.5f;
};

// A capsule along the local Y axis: a segment from -half_segment to +half_segment, swept by a
// sphere of `radius`. Its total height is 2 * (half_segment + radius).
struct Capsule {
    float radius = 0.5f;
    float half_segment = 0.5f;
};

// Triangles with their bounding-volume tree, built once and shared by every collider that uses
// them (each instance may scale it). Immutable after `build`.
class TriangleMeshData {
public:
    // Builds the tree; fails on an empty list, an index count that is not a multiple of 3,
    // an index out of range or a non-finite vertex.
    static Result<std::shared_ptr<const TriangleMeshData>> build(std::vector<glm::vec3> vertices,
                                                                 std::vector<std::uint32_t> indices);
    ~TriangleMeshData();
    TriangleMeshData(const TriangleMeshData&) = delete;
    TriangleMeshData& operator=(const TriangleMeshData&) = delete;

    std::span<const glm::vec3> vertices() const;
    std::span<const std::uint32_t> indices() const;
    std::size_t triangle_count() const { return indices().size() / 3; }

    struct Impl;
    // For the collision world only.
    Impl& impl() const { return *impl_; }

private:
    explicit TriangleMeshData(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// An instance of shared triangle data with a per-axis scale (no component may be 0).
struct TriangleMesh {
    std::shared_ptr<const TriangleMeshData> data;
    glm::vec3 scale{1.0f};
};

using Shape = std::variant<Cuboid, Sphere, Capsule, TriangleMesh>;
// The shapes that can be swept through the world.
using ConvexShape = std::variant<Cuboid, Sphere, Capsule>;

// Why `shape` cannot be a collider (a negative, zero or non-finite size), or nothing when it can.
Status validate(const Shape& shape);
Status validate(const Pose& pose);

// The shape as a general collider shape.
Shape to_shape(const ConvexShape& shape);

}  // namespace engine::physics
