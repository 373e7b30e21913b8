#include "src/ui/ngui.hpp"

#include "src/core/scene.hpp"
#include "src/ui/build_screens.hpp"
#include "src/ui/image_fit.hpp"
#include "src/ui/screen_input.hpp"
#include "src/ui/ui_images.hpp"

namespace brickfire::ngui {

namespace {

using engine::app::SystemConfigs;

// Step 1: the screens' atlas pages and textures are prepared for drawing once they have loaded.
SystemConfigs image_preparation() { return BKFR_SYSTEM(prepare_ui_images); }

// Step 2: every screen that changed, or whose window changed size, is rebuilt.
SystemConfigs screen_building() { return BKFR_SYSTEM(build_ngui_screens); }

// Step 3: pointer input and image fitting on the rebuilt screens, in no order among themselves.
SystemConfigs input_and_images() {
    return engine::app::group(BKFR_SYSTEM(auto_press), BKFR_SYSTEM(highlight_hits), BKFR_SYSTEM(button_feedback),
                              BKFR_SYSTEM(emit_clicks), BKFR_SYSTEM(apply_image_overrides),
                              BKFR_SYSTEM(apply_texture_rects), BKFR_SYSTEM(drag_sliders));
}

}  // namespace

void ngui_plugin_build(engine::app::App& app) {
    add_glyph_material(app);
    app.add_message<NguiClick>();
    app.add_message<NguiSlider>();
}

engine::app::SystemConfigs ngui_frame() {
    return engine::app::chain(image_preparation(), screen_building(), input_and_images());
}

void ngui_systems(engine::ecs::World& world) { scene::add_scene_systems<scene::Update>(world, ngui_frame()); }

}  // namespace brickfire::ngui
