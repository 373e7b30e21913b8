#pragma once
// glTF mesh primitives to engine meshes.

#include <tiny_gltf.h>

#include "engine/asset/mesh.hpp"
#include "engine/base/result.hpp"
#include "engine/scene/gltf_budget.hpp"

namespace engine::scene {

// The primitive's attributes and indices as a mesh, or the reason it cannot be drawn. Triangle
// fans become triangle lists; line loops are refused.
// The attributes' and indices' memory is taken from `budget`.
Result<asset::Mesh> read_primitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                                   ReadBudget& budget);

}  // namespace engine::scene
