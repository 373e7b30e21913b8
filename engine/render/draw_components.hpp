#pragma once
// What makes an entity drawn: a mesh with a material, an optional skin. Drawn entities need a
// GlobalTransform; Visibility/InheritedVisibility hide them; RenderLayers pick the cameras.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/handle.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/entity.hpp"

namespace engine::render {

struct Mesh3d {
    asset::Handle<asset::Mesh> mesh;
};

struct MeshMaterial3d {
    asset::Handle<asset::StandardMaterial> material;
};

// Poses the mesh by joint entities: vertex joint index i follows joints[i]'s GlobalTransform
// times inverse_bindposes[i]. The entity's own transform is not applied to skinned vertices.
struct SkinnedMesh {
    std::vector<ecs::Entity> joints;
    std::vector<glm::mat4> inverse_bindposes;  // one per joint
};

// A material drawn by a fragment shader some module registered with CustomShaders. The shader
// sees set 1: binding 0 a uniform block holding `uniform` bytes, bindings 1..4 `textures`
// (missing ones read as white).
struct CustomMaterial3d {
    static constexpr size_t max_uniform_bytes = 256;
    static constexpr size_t max_textures = 4;

    std::string shader;
    std::vector<std::byte> uniform;
    std::array<asset::Handle<asset::Image>, max_textures> textures;
    asset::AlphaMode alpha_mode = asset::AlphaMode::Opaque;
    bool cull_back_faces = true;
};

}  // namespace engine::render
