#pragma once
// What the visual entity of a widget shows: an atlas sprite (simple, sliced, tiled or filled), a
// loose texture, an image set at run time, or nothing of its own (labels and border-only sliced
// sprites draw child quads). Sprite records are read by checked index: x, y, width, height,
// borders left, right, top, bottom, paddings left, right, top, bottom, and the centre flag.

#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/ui/image_node.hpp"
#include "src/ui/screen.hpp"

namespace brickfire::ngui {

// The numbers of the node's sprite in its atlas, with the atlas; none when the sprite has no
// atlas, names an atlas or sprite the screen lacks, or has fewer than four numbers.
struct SpriteRecord {
    const AtlasEntry* atlas = nullptr;
    const std::vector<float>* numbers = nullptr;
    float at(size_t index) const { return index < numbers->size() ? (*numbers)[index] : 0.0f; }
    engine::ui::Rect rect() const { return {{at(0), at(1)}, {at(0) + at(2), at(1) + at(3)}}; }
};
std::optional<SpriteRecord> sprite_record(const NguiScreen& screen, const SpriteDef& sprite);

// The widget colour with its alpha times the panels' alpha.
glm::vec4 node_tint(const WidgetDef& widget, float panel_alpha);

// The visual a widget node gets when its entity is spawned: none (no entity), an entity without
// image, or an entity with `image`.
struct VisualChoice {
    bool spawn = false;
    std::optional<engine::ui::ImageNode> image;
};
// `k` is the screen's pixels per virtual unit, `pixel_width` the node's width in pixels.
VisualChoice choose_visual(const NguiScreen& screen, uint64_t node, const glm::vec4& tint, float k, float pixel_width);

// The nine-slice mode of a sliced sprite record, when it has borders; `k` caps the corner scale.
std::optional<engine::ui::NodeImageMode> sprite_slices(const SpriteRecord& record, float k);

// The pixel rectangle of a simple or filled sprite shrunk by its paddings (flips swap them).
engine::ui::Rect apply_sprite_padding(const SpriteDef& sprite, const SpriteRecord& record, engine::ui::Rect rect);

// The whole picture, stretched and tinted.
engine::ui::ImageNode whole_image(const ImageHandle& image, const glm::vec4& tint);

}  // namespace brickfire::ngui
