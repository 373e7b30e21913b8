#pragma once
// Entry points of other subsystems that start-up wires in: the import scene (game import) and
// the screen-layout runtime (UI). Until a subsystem provides its own, the entry point here does
// only what start-up and the scene switch rely on: the import builder registers no systems, and
// the layout runtime registers its two messages.

#include <cstdint>
#include <string>

#include "engine/app/app.hpp"

namespace brickfire::setup {

// The import scene's builder.
void build_setup_scene(engine::ecs::World& world);

}  // namespace brickfire::setup

namespace brickfire::ngui {

// A click on a layout node's hit area.
struct NguiClick {
    std::string name;            // the clicked node's name
    engine::ecs::Entity screen;  // the screen's root entity
    uint64_t node = 0;           // index of the node in the screen's node list
};

// A slider moved.
struct NguiSlider {
    engine::ecs::Entity screen;
    uint64_t node = 0;
    float value = 0.0f;  // 0 to 1
};

// The layout runtime's application-wide part: its messages, for the whole run.
void ngui_plugin_build(engine::app::App& app);

}  // namespace brickfire::ngui
