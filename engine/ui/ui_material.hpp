#pragma once
// UI materials: a node drawn by a fragment shader of its own instead of the built-in one.
//
// The shader (GLSL compiled to SPIR-V by the module that owns it, registered by name in
// UiMaterialShaders) sees:
//   layout(location = 0) in vec2 uv;          // 0..1 across the node, y down
//   layout(location = 1) in vec4 color;       // unused (white)
//   layout(location = 2) in vec2 local_px;    // physical px from the node's top-left
//   layout(set = 1, binding = 0) uniform sampler2D material_texture;  // with the image's sampler
//   layout(push_constant) uniform Material { ... } material;  // the node's 32 bytes
// and writes straight-alpha linear RGBA to location 0; blending happens in linear light.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it
#include <vector>
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"

namespace engine::ui {

struct MaterialNode {
    static constexpr size_t uniform_bytes = 32;
    std::string shader;                              // a name registered in UiMaterialShaders
    std::array<std::byte, uniform_bytes> uniform{};  // the shader's push-constant block
    asset::Handle<asset::Image> texture;             // none: white
};

// Fragment shaders of UI materials by name (a resource).
struct UiMaterialShaders {
    std::unordered_map<std::string, std::vector<uint32_t>> fragments;
    // Registers `name`; the first registration of a name stays.
    void add(std::string name, std::span<const uint32_t> spirv) {
        fragments.try_emplace(std::move(name), spirv.begin(), spirv.end());
    }
};

}  // namespace engine::ui
