#pragma once
// Gives image nodes the natural size of their picture, for nodes whose width or height is Auto.
#include "engine/app/system.hpp"

namespace engine::ui {

// ContentSize of every image node with a loaded picture: the picture (or its atlas rectangle)
// in logical pixels, times the UI scale. Written only when it changes. Runs in PostUpdate
// before ui_layout.
void update_image_sizes(Sys& sys);

}  // namespace engine::ui
