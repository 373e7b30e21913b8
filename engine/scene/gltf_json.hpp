#pragma once
// The JSON text of a glTF file, and the checks made on it before any parser walks it.

#include <string_view>

#include "engine/base/result.hpp"

namespace engine::scene {

// Arrays and objects in a glTF file may nest this deep, as in the game's own JSON files; one level
// more is refused before the text is parsed, so no parser recurses without bound.
inline constexpr int max_gltf_nesting = 127;

// The JSON of a .gltf file (the whole file), or of a .glb file (its first chunk) when `binary`.
Result<std::string_view> gltf_json_text(std::string_view file, bool binary);

// Refuses text whose arrays and objects nest deeper than `max_gltf_nesting`. Brackets inside
// strings do not count; the text need not be valid JSON otherwise.
Status check_nesting(std::string_view json);

}  // namespace engine::scene
