#pragma once
// What makes an entity drawn: a mesh with a material, an optional skin. Drawn entities need a
// GlobalTransform; Visibility/InheritedVisibility hide them; RenderLayers pick the cameras.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/asset/handle.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/scene/components.hpp"

namespace engine::render {

// The scene module spawns glTF meshes with these; the renderer draws exactly these, so anything
// drawn, loaded or made at run time, uses one set of components.
using scene::Mesh3d;
using scene::MeshMaterial3d;
// Poses the mesh by joint entities: vertex joint index i follows joints[i]'s GlobalTransform
// times the i-th inverse bind matrix. The entity's own transform is not applied to skinned vertices.
using scene::SkinnedMesh;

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
