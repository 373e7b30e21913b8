#pragma once
// What the UI draws in one frame, as plain data: textured quads in back-to-front order, grouped
// into batches that share a texture or a material, and the gradient stops they read.
// Extraction fills it from the world; the UI renderer draws it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <glm/vec4.hpp>
#include <string>
#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it
#include <vector>
#include "engine/asset/handle.hpp"
#include "engine/ecs/world.hpp"

namespace engine::ui {

// One quad, laid out as the GPU reads it (std430, 96 bytes). Physical pixels, y down.
struct UiQuad {
    glm::vec4 rect{0.0f};       // top-left x, y and bottom-right x, y before rotation
    glm::vec4 uv{0.0f};         // texture coordinates at the top-left and bottom-right corners
    glm::vec4 color{1.0f};      // linear RGBA, straight alpha (multiplies the texture)
    glm::vec4 clip{0.0f};       // visible area: min x, y, max x, y
    glm::vec4 transform{0.0f};  // rotation pivot x, y, cos, sin
    glm::vec4 gradient{0.0f};   // first stop, stop count (0: no gradient), centre x, y in node px
    glm::vec4 node{0.0f};       // the whole node's top-left x, y (local pixels start there), gradient radius
};

// A stop as the GPU reads it.
struct UiGradientStop {
    glm::vec4 color{0.0f};     // linear RGBA
    glm::vec4 position{0.0f};  // fraction of the radius, hint, unused, unused
};

struct UiBatch {
    asset::AssetId texture = 0;  // 0: plain white
    int32_t material = -1;       // index into UiDrawList::materials, or -1 for the built-in shader
    uint32_t first = 0;          // first quad
    uint32_t count = 0;
};

struct UiMaterialDraw {
    std::string shader;
    std::array<std::byte, 32> uniform{};
};

struct UiDrawList {
    std::vector<UiQuad> quads;
    std::vector<UiBatch> batches;
    std::vector<UiGradientStop> stops;
    std::vector<UiMaterialDraw> materials;
    void clear();
    // Appends a quad, extending the last batch when it draws with the same texture and shader.
    void push(const UiQuad& quad, asset::AssetId texture, int32_t material = -1);
};

// Clip rectangle of a quad that nothing clips.
inline constexpr glm::vec4 no_clip{-1.0e9f, -1.0e9f, 1.0e9f, 1.0e9f};

// Fills `list` with every visible node shown by `camera` (none: the window) in UiStack order:
// background colour, gradient, image, material, then text (shadow first).
void extract_ui(const ecs::World& world, UiDrawList& list, ecs::Entity camera = ecs::Entity::none());

// sRGB-encoded to linear, alpha unchanged.
glm::vec4 srgb_to_linear(glm::vec4 color);

}  // namespace engine::ui
