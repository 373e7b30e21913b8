#pragma once
// glTF skins and animations to plain data.

#include <vector>

#include <tiny_gltf.h>

#include "engine/base/result.hpp"
#include "engine/scene/gltf.hpp"
#include "engine/scene/gltf_budget.hpp"

namespace engine::scene {

// Every skin with its joints and inverse bind matrices (identity when the file gives none). The
// matrices' memory, and the keys' below, is taken from `budget`.
Result<std::vector<GltfSkin>> read_skins(const tinygltf::Model& model, ReadBudget& budget);

// Every animation with its channels; a channel without a target node is skipped.
Result<std::vector<GltfAnimation>> read_animations(const tinygltf::Model& model, ReadBudget& budget);

}  // namespace engine::scene
