#pragma once
// The part of a picture that an image node shows, once the picture has loaded: a picture set at
// run time covers its node (cropped equally on two opposite sides, keeping its proportions), and
// a texture node shows the `uv` rectangle of its file. Both retry every frame until the picture
// and the node's laid-out size are there.

#include <optional>

#include <glm/vec2.hpp>

#include "engine/app/system.hpp"
#include "engine/ui/node.hpp"
#include "src/ui/layout_file.hpp"

namespace brickfire::ngui {

// The centred part of a `image`-sized picture with the proportions of a `node`-sized node; none
// while the node has no area.
std::optional<engine::ui::Rect> cover_rect(glm::vec2 image, glm::vec2 node);

// The pixels of a `image`-sized picture that `uv` (fractions, origin bottom-left, y up) selects,
// origin top-left; none for the whole picture (0, 0, 1, 1).
std::optional<engine::ui::Rect> uv_rect(const Vec4& uv, glm::vec2 image);

void apply_image_overrides(engine::app::Sys& sys);
void apply_texture_rects(engine::app::Sys& sys);

}  // namespace brickfire::ngui
