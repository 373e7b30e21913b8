#pragma once
// What a spawned glTF scene puts on its entities, and how a scene is asked for.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/asset/handle.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/scene/gltf.hpp"

namespace engine::scene {

// Asks for scene `scene` of a glTF document to be spawned under this entity once it has loaded,
// or, when `gltf` is none, for the labelled scene `labelled` ("file.gltf#Scene0").
struct SceneRoot {
    asset::Handle<Gltf> gltf;
    size_t scene = 0;
    asset::Handle<Scene> labelled;

    // The root of a scene loaded by label.
    static SceneRoot of(asset::Handle<Scene> labelled) { return SceneRoot{{}, 0, std::move(labelled)}; }
};

// Triggered on the root entity once its scene's entities are in the world.
struct SceneInstanceReady {
    ecs::Entity root;
};

// The mesh an entity draws.
struct Mesh3d {
    asset::Handle<asset::Mesh> mesh;
};

// The material the entity's mesh is drawn with.
struct MeshMaterial3d {
    asset::Handle<asset::StandardMaterial> material;
};

// A node's glTF extras as JSON text, keys in file order.
struct GltfExtras {
    std::string value;
};

// The extras of the glTF mesh a primitive entity comes from.
struct GltfMeshExtras {
    std::string value;
};

// The extras of the glTF material a primitive entity is drawn with.
struct GltfMaterialExtras {
    std::string value;
};

// A mesh deformed by joints: joint entities in the skin's order, with their inverse bind matrices.
struct SkinnedMesh {
    std::vector<ecs::Entity> joints;
    std::shared_ptr<const std::vector<glm::mat4>> inverse_bind_matrices;
};

}  // namespace engine::scene
