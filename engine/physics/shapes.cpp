/*
 * Checks shapes, poses and raw triangle lists, and turns shapes into Bullet collision shapes.
 * validate picks the size check for the shape's type; make_bullet_shape checks nothing itself, so
 * it needs a shape that has passed. A convex shape gets a Bullet object of its own, while a
 * triangle mesh borrows the tree that TriangleMeshData::build made once, so the mesh data must
 * outlive the Bullet shapes made from it.
 */
#include "engine/physics/shapes.hpp"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "engine/physics/bullet_bridge.hpp"

namespace engine::physics {
namespace {

// Box corners are rounded by the margin in sweeps; keep it well below any gap that matters.
constexpr float box_margin = 0.004f;
// Degenerate (flat) boxes keep this much thickness so Bullet's inner box stays valid.
constexpr float min_half_extent = 1e-4f;

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Zero is accepted here because make_convex later raises flat sides to min_half_extent.
Status check_size(const Cuboid& box) {
    const glm::vec3 h = box.half_extents;
    // NaN compares false with everything, so the sign tests alone would let it through.
    if (!finite(h) || h.x < 0.0f || h.y < 0.0f || h.z < 0.0f)
        return Error{fmt::format("cuboid half extents ({}, {}, {}) must be finite and >= 0", h.x, h.y, h.z)};
    return {};
}

Status check_size(const Sphere& sphere) {
    if (!(std::isfinite(sphere.radius) && sphere.radius > 0.0f))
        return Error{fmt::format("sphere radius {} must be finite and > 0", sphere.radius)};
    return {};
}

Status check_size(const Capsule& capsule) {
    if (!(std::isfinite(capsule.radius) && capsule.radius > 0.0f))
        return Error{fmt::format("capsule radius {} must be finite and > 0", capsule.radius)};
    // A half segment of 0 is valid and leaves a capsule that is just a sphere.
    if (!(std::isfinite(capsule.half_segment) && capsule.half_segment >= 0.0f))
        return Error{fmt::format("capsule half segment {} must be finite and >= 0", capsule.half_segment)};
    return {};
}

Status check_size(const TriangleMesh& mesh) {
    if (!mesh.data) return Error{"triangle mesh has no data"};
    const glm::vec3 s = mesh.scale;
    // Negative components pass, so a mesh can be mirrored; only 0, which would flatten it, is
    // refused.
    if (!finite(s) || s.x == 0.0f || s.y == 0.0f || s.z == 0.0f)
        return Error{fmt::format("triangle mesh scale ({}, {}, {}) must be finite and non-zero", s.x, s.y, s.z)};
    return {};
}

std::unique_ptr<btCollisionShape> make_convex(const Cuboid& box) {
    const glm::vec3 h = glm::max(box.half_extents, glm::vec3(min_half_extent));
    auto shape = std::make_unique<btBoxShape>(to_bt(h));
    // The margin is taken out of the box's inner half extents, so it may not exceed the smallest
    // one. Half extents (1, 0.001, 1) get a margin of 0.001; with 0.004 the inner Y extent would
    // be -0.003.
    shape->setMargin(std::min(box_margin, std::min(h.x, std::min(h.y, h.z))));
    return shape;
}

std::unique_ptr<btCollisionShape> make_convex(const Sphere& sphere) {
    return std::make_unique<btSphereShape>(sphere.radius);
}

std::unique_ptr<btCollisionShape> make_convex(const Capsule& capsule) {
    // Bullet wants the distance between the two cap centres: a half segment of 0.5 gives 1, and
    // with radius 0.5 a total height of 2.
    return std::make_unique<btCapsuleShape>(capsule.radius, 2.0f * capsule.half_segment);
}

// The raw pointer is read before the move, because the braces are evaluated left to right and
// shape is already empty by the second member.
BulletShape owned(std::unique_ptr<btCollisionShape> shape) {
    btCollisionShape* raw = shape.get();
    return {std::move(shape), raw};
}

BulletShape make(const TriangleMesh& mesh) {
    // An empty first member means the result does not own the shape: the tree stays with the mesh
    // data. The scaled wrapper is owned, but it only points at that tree.
    btBvhTriangleMeshShape* tree = mesh.data->impl().tree.get();
    // Unscaled instances use the tree itself, which Bullet's queries handle on their fastest path.
    if (mesh.scale == glm::vec3(1.0f)) return {nullptr, tree};
    return owned(std::make_unique<btScaledBvhTriangleMeshShape>(tree, to_bt(mesh.scale)));
}

// Bullet reads through these indices without checking them, so each one is checked here. An empty
// vertex list is refused too, since then no index can be in range.
Status check_mesh_input(const std::vector<glm::vec3>& vertices, const std::vector<std::uint32_t>& indices) {
    if (indices.empty()) return Error{"triangle mesh has no triangles"};
    if (indices.size() % 3 != 0)
        return Error{fmt::format("triangle mesh index count {} is not a multiple of 3", indices.size())};
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertices.size())
            return Error{fmt::format("triangle mesh index {} at position {} is out of range (vertex count {})",
                                     indices[i], i, vertices.size())};
    for (std::size_t i = 0; i < vertices.size(); ++i)
        if (!finite(vertices[i])) return Error{fmt::format("triangle mesh vertex {} is not finite", i)};
    return {};
}

}  // namespace

Status validate(const Shape& shape) {
    return std::visit([](const auto& s) { return check_size(s); }, shape);
}

// The rotation is not normalised here: a quaternion of length 2 passes, and only one too short to
// give a direction is refused.
Status validate(const Pose& pose) {
    const glm::quat& q = pose.rotation;
    if (!finite(pose.position)) return Error{"pose position is not finite"};
    if (!(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w)) ||
        glm::length(q) < 1e-6f)
        return Error{"pose rotation is not a finite non-zero quaternion"};
    return {};
}

Shape to_shape(const ConvexShape& shape) {
    return std::visit([](const auto& s) -> Shape { return s; }, shape);
}

BulletShape make_bullet_shape(const Shape& shape) {
    if (const auto* mesh = std::get_if<TriangleMesh>(&shape)) return make(*mesh);
    return std::visit(
        [](const auto& s) -> BulletShape {
            // Meshes have returned above, but the visitor must still compile for every alternative
            // and make_convex has no mesh overload.
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, TriangleMesh>)
                return {};
            else
                return owned(make_convex(s));
        },
        shape);
}

Result<std::shared_ptr<const TriangleMeshData>> TriangleMeshData::build(std::vector<glm::vec3> vertices,
                                                                        std::vector<std::uint32_t> indices) {
    if (Status status = check_mesh_input(vertices, indices); !status) return Error{status.error()};
    auto impl = std::make_unique<Impl>();
    // The lists move to their final place before Bullet gets pointers into them. They must not be
    // resized afterwards, as the tree keeps reading those buffers.
    impl->vertices = std::move(vertices);
    impl->indices = std::move(indices);
    static_assert(sizeof(glm::vec3) == 3 * sizeof(float));
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(impl->indices.size() / 3);
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(impl->indices.data());
    part.m_triangleIndexStride = 3 * sizeof(std::uint32_t);
    part.m_numVertices = static_cast<int>(impl->vertices.size());
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(impl->vertices.data());
    part.m_vertexStride = sizeof(glm::vec3);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    impl->arrays = std::make_unique<btTriangleIndexVertexArray>();
    impl->arrays->addIndexedMesh(part, PHY_INTEGER);
    // The tree is built inside this constructor, so the arrays must already be filled. The flags
    // ask for compressed bounds and for building at once.
    impl->tree = std::make_unique<btBvhTriangleMeshShape>(impl->arrays.get(), true, true);
    impl->walk = build_walk_tree(*impl->tree, impl->vertices, impl->indices);
    // The constructor is private, so make_shared cannot call it.
    return std::shared_ptr<const TriangleMeshData>(new TriangleMeshData(std::move(impl)));
}

TriangleMeshData::TriangleMeshData(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The tree points at the arrays, and the arrays at the vertex and index lists, so they are
// released in that order.
TriangleMeshData::~TriangleMeshData() {
    impl_->tree.reset();
    impl_->arrays.reset();
}

std::span<const glm::vec3> TriangleMeshData::vertices() const { return impl_->vertices; }
std::span<const std::uint32_t> TriangleMeshData::indices() const { return impl_->indices; }

}  // namespace engine::physics
