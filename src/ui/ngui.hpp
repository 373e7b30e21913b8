#pragma once
// The UI layout runtime: exported screens rebuilt as engine UI nodes. Other modules include this
// header and nothing else of the module: the messages, the screen record and its node records,
// loading a screen, the screen operations, and the registrations.
//
// Start-up calls `ngui_plugin_build` once, after the engine plugins; every lobby and game scene
// calls `ngui_systems` once while it is built (the import scene shows no exported screen).

#include <cstdint>
#include <string>

#include "engine/app/app.hpp"
#include "engine/ecs/entity.hpp"
#include "src/ui/layout_file.hpp"
#include "src/ui/load_screen.hpp"
#include "src/ui/screen.hpp"
#include "src/ui/screen_ops.hpp"

namespace brickfire::ngui {

// A click on a node's hit area. Code may write it too (scripted clicks).
struct NguiClick {
    std::string name;            // the clicked node's name
    engine::ecs::Entity screen;  // the screen's root entity, the one carrying NguiScreen
    uint64_t node = 0;           // index of the node in the screen's node list
};

// A slider moved.
struct NguiSlider {
    engine::ecs::Entity screen;
    uint64_t node = 0;
    float value = 0.0f;  // 0..1
};

// What lives for the whole run: the glyph material's shader, then NguiClick, then NguiSlider.
void ngui_plugin_build(engine::app::App& app);

// Adds the runtime's frame to the scene Update schedule of the scene being built: images are
// prepared, then screens are rebuilt, then input and image systems act on the rebuilt screens,
// each step after the previous one. A screen changed before the rebuild shows the change in the
// same frame.
void ngui_systems(engine::ecs::World& world);
// The runtime's frame as `ngui_systems` adds it.
engine::app::SystemConfigs ngui_frame();

}  // namespace brickfire::ngui
