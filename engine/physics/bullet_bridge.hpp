#pragma once
// Private to the physics module: conversions between our types and Bullet's, and the Bullet
// shape behind each of our shapes. Nothing outside engine/physics includes this header.

#include <memory>

#include <btBulletCollisionCommon.h>

#include "engine/physics/shapes.hpp"
#include "engine/physics/walk_tree.hpp"

namespace engine::physics {

struct TriangleMeshData::Impl {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> indices;
    WalkTree walk;                                       // the tree below, laid out again for our own walks
    std::unique_ptr<btTriangleIndexVertexArray> arrays;  // views `vertices` and `indices`
    std::unique_ptr<btBvhTriangleMeshShape> tree;        // must die before `arrays`
};

inline btVector3 to_bt(glm::vec3 v) { return {v.x, v.y, v.z}; }
inline glm::vec3 to_glm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion to_bt(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }
inline btTransform to_bt(const Pose& pose) { return btTransform(to_bt(pose.rotation), to_bt(pose.position)); }

// The Bullet shape of one collider: either owned, or the shared tree of an unscaled mesh.
struct BulletShape {
    std::unique_ptr<btCollisionShape> owned;
    btCollisionShape* shape = nullptr;
};

// The Bullet shape for `shape`, which must be valid.
BulletShape make_bullet_shape(const Shape& shape);

}  // namespace engine::physics
