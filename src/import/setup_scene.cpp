/*
 * Puts together the world of the import screen: the shared import state and the guards that end
 * its work go in as resources, then the systems that use them are registered. The start group
 * spawns the screen and begins the check for an installed game; the update group reacts to input
 * and redraws from the state.
 */
#include "src/import/setup_scene.hpp"

#include "engine/render/camera.hpp"
#include "engine/ui/draw_list.hpp"
#include "src/core/scene.hpp"
#include "src/core/screenshot.hpp"
#include "src/import/game_check.hpp"
#include "src/import/setup_input.hpp"
#include "src/import/setup_screen.hpp"
#include "src/import/setup_state.hpp"
#include "src/import/workers.hpp"

namespace brickfire::setup {

void build_setup_scene(engine::ecs::World& world) {
    world.insert_resource(engine::render::ClearColor{engine::ui::srgb_to_linear(setup_background)});
    const SetupShared& shared = world.insert_resource(SetupShared{});
    // The guard keeps its own reference to this state. When the scene is built again, the line
    // above has already replaced SetupShared, yet the old guard can still reach the old state and
    // stop its children.
    world.insert_resource(StopImportOnExit(shared));
    // The scene starts workers; whatever world runs it joins them before the program ends.
    world.init_resource<StopImportWorkersOnExit>();
    add_setup_start_systems(world);
    add_setup_systems(world);
    screenshot::add_screenshot_systems(world);
}

void add_setup_start_systems(engine::ecs::World& world) {
    scene::add_scene_systems<scene::Startup>(
        world, engine::app::group(BKFR_SYSTEM(spawn_setup_screen), BKFR_SYSTEM(start_installed_game_check)));
}

void add_setup_systems(engine::ecs::World& world) {
    scene::add_scene_systems<scene::Update>(
        world, engine::app::group(BKFR_SYSTEM(search_dropped_folder), BKFR_SYSTEM(handle_setup_buttons),
                                  BKFR_SYSTEM(color_setup_buttons), BKFR_SYSTEM(show_import_status),
                                  BKFR_SYSTEM(auto_import)));
}

}  // namespace brickfire::setup
