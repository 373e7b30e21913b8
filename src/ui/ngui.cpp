#include "src/ui/ngui.hpp"

#include "src/core/scene.hpp"
#include "src/ui/build_screens.hpp"
#include "src/ui/image_fit.hpp"

namespace brickfire::ngui {

namespace {

using engine::app::SystemConfigs;

// Step 1: the screens' atlas pages and textures are prepared for drawing once they have loaded.
SystemConfigs image_preparation() { return engine::app::group(); }

// Step 2: every screen that changed, or whose window changed size, is rebuilt.
SystemConfigs screen_building() { return BKFR_SYSTEM(build_ngui_screens); }

// Step 3: pointer input and image fitting on the rebuilt screens, in no order among themselves.
SystemConfigs input_and_images() {
    return engine::app::group(BKFR_SYSTEM(apply_image_overrides), BKFR_SYSTEM(apply_texture_rects));
}

}  // namespace

void ngui_plugin_build(engine::app::App& app) {
    app.add_message<NguiClick>();
    app.add_message<NguiSlider>();
}

void ngui_systems(engine::ecs::World& world) {
    scene::add_scene_systems<scene::Update>(
        world, engine::app::chain(image_preparation(), screen_building(), input_and_images()));
}

}  // namespace brickfire::ngui
