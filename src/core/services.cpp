#include "src/core/services.hpp"

namespace brickfire::setup {

void build_setup_scene(engine::ecs::World&) {}

}  // namespace brickfire::setup

namespace brickfire::ngui {

void ngui_plugin_build(engine::app::App& app) {
    app.add_message<NguiClick>();
    app.add_message<NguiSlider>();
}

}  // namespace brickfire::ngui
