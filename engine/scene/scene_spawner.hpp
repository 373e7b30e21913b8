#pragma once
// Spawning loaded glTF scenes as entity trees under their SceneRoot entities.
//
// Each node becomes an entity (Name when the node has one, Transform, visibility, GltfExtras when
// it has extras) below its parent; each primitive of the node's mesh becomes a child entity with
// Mesh3d, MeshMaterial3d, the mesh and material extras and, for a skinned node, SkinnedMesh.

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"
#include "engine/scene/gltf.hpp"

namespace engine::scene {

// Marks a SceneRoot whose scene has been spawned, or given up on (failed load, bad index).
struct SceneSpawned {};

// Spawns scene `scene` of `gltf` under `root` and triggers SceneInstanceReady on `root`. A root
// without Transform or Visibility gets the identity and Inherited. False (logged) when the
// document has no such scene.
bool spawn_gltf_scene(ecs::World& world, ecs::Entity root, const Gltf& gltf, size_t scene);

// For every SceneRoot not yet spawned: spawns it once its document is in the store; a failed
// load leaves the root empty.
void spawn_scenes(app::Sys& sys);

}  // namespace engine::scene
