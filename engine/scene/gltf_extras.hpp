#pragma once
// The extras of nodes, meshes and materials as JSON text with their keys in file order (the
// parsed document of tinygltf sorts object keys, and readers of the extras rely on the order).

#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"

namespace engine::scene {

struct OrderedExtras {
    std::vector<std::string> nodes;  // by node index; empty text where a node has no extras
    std::vector<std::string> meshes;
    std::vector<std::string> materials;
};

// Reads the extras out of the JSON text of a glTF file.
Result<OrderedExtras> read_ordered_extras(std::string_view json);

}  // namespace engine::scene
