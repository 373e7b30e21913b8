#pragma once
// Registration of the UI module: its resources and the systems that lay nodes out and track the
// pointer over them.
#include "engine/app/app.hpp"

namespace engine::ui {

// The PostUpdate set holding UI layout; order against it to read this frame's ComputedNode.
struct UiSystems {};

// Adds UiScale, UiStack, the TextPipeline and (with the asset plugin, which must come first) the
// font loader and store; the UI overlay pass to render::OverlayPasses, so a renderer draws the
// UI; ui_focus to PreUpdate after input collection, prepare_nodes to PostUpdate before transform
// propagation, update_text and update_image_sizes, and ui_layout in UiSystems after propagation.
// Add it with `app.add_plugin("engine::ui", ui_plugin)`.
void ui_plugin(app::App& app);

}  // namespace engine::ui
