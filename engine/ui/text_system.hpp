#pragma once
// Keeps every text node's TextLayoutInfo and ContentSize in step with its Text, TextFont,
// TextLayout and the UI scale.
#include "engine/app/system.hpp"

namespace engine::ui {

// The physical pixels of one logical UI pixel: the primary window's scale factor times UiScale
// (1 without a window).
float ui_pixel_scale(ecs::World& world);

// Shapes the text of nodes whose text, font, justification or scale changed, and of nodes still
// waiting for their font. Runs in PostUpdate before ui_layout.
void update_text(Sys& sys);

}  // namespace engine::ui
