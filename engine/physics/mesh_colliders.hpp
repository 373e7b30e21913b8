#pragma once
// Triangle-mesh colliders for the meshes below a `ColliderConstructorHierarchy`.

#include <memory>

#include "engine/app/system.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/base/result.hpp"
#include "engine/physics/shapes.hpp"

namespace engine::physics {

// The triangles of `mesh` (a triangle list, indexed or not) with their tree; fails on any other
// topology and on what TriangleMeshData::build refuses.
Result<std::shared_ptr<const TriangleMeshData>> triangles_of(const asset::Mesh& mesh);

// For every entity with a ColliderConstructorHierarchy: once it or its descendants draw at least
// one mesh and every such mesh has loaded, gives each of them a Collider (one tree per mesh
// asset, scaled by the entity's world scale) and removes the constructor. A mesh that gives no
// triangles is logged and left without a collider.
void build_hierarchy_colliders(Sys& sys);

}  // namespace engine::physics
