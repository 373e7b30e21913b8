/*
 * Brings the game up in two steps. `start_up` does the work that needs no engine and returns its
 * findings as a GameStart; `build_game` consumes that value and registers the plugins on the
 * application. The first scene does not travel in GameStart: `start_up` hands it to
 * `scene::request_scene`. An empty result leaves the caller with nothing to pass to `build_game`.
 */
#include "src/game.hpp"

#include <utility>

#include "engine/asset/asset_plugin.hpp"
#include "engine/audio/audio_plugin.hpp"
#include "engine/base/log.hpp"
#include "engine/math/plugin.hpp"
#include "engine/physics/debug_draw.hpp"
#include "engine/physics/plugin.hpp"
#include "engine/render/plugin.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window_plugin.hpp"
#include "src/armory/wallet.hpp"
#include "src/combat/sound.hpp"
#include "src/core/app_core.hpp"
#include "src/core/crash_log.hpp"
#include "src/core/env.hpp"
#include "src/core/frame_limit.hpp"
#include "src/core/scene_builders.hpp"
#include "src/core/screenshot.hpp"
#include "src/core/startup.hpp"
#include "src/import/game_check.hpp"
#include "src/import/setup_scene.hpp"
#include "src/import/workers.hpp"
#include "src/ui/ngui.hpp"

namespace brickfire {

std::optional<GameStart> start_up(const std::optional<std::string>& first_argument) {
    // Installed before anything else so that a crash in the steps below already finds it in place.
    crash::install_crash_log();
    // An automated run that could never write its screenshot fails before it starts.
    if (const std::optional<std::string> problem = screenshot::autoshot_path_problem()) {
        engine::log::get("brickfire")->error("{}", *problem);
        return std::nullopt;
    }
    // Read once: the sound volume and the resource come from the same file contents.
    settings::Settings player_settings = settings::load_settings();
    // Has to come before the next statement, which moves `player_settings` away.
    settings::set_sfx_volume(settings::sfx_volume_of(player_settings));
    GameStart start{startup::data_dir(), std::move(player_settings)};
    // `start.data_dir` must be filled by now, since the choice depends on the maps in it. The
    // lambda puts off the install check until `choose_start_state` asks for it; any value from
    // `check_game_install` counts as a change.
    scene::request_scene(startup::choose_start_state(first_argument, start.data_dir,
                                                     [] { return setup::check_game_install().has_value(); }));
    return start;
}

void build_game(engine::app::App& app, GameStart start) {
    engine::window::WindowPluginSettings window_settings;
    // The window switches are read here, not in `start_up`.
    window_settings.primary_window = startup::primary_window();
    engine::window::window_plugin(app, window_settings);
    // Every asset path of the game is relative to the data folder.
    app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = start.data_dir}));
    app.add_plugin("engine::math", engine::math::math_plugin);
    app.add_plugin("engine::scene", engine::scene::scene_plugin);
    app.add_plugin("engine::audio", engine::audio::audio_plugin());
    app.add_plugin("engine::render", engine::render::render_plugin);
    app.add_plugin("engine::ui", engine::ui::ui_plugin);
    app.add_plugin("engine::physics", engine::physics::physics_plugin);
    // Changes a physics resource in the world, so it stands after the physics plugin has been
    // added.
    app.world().res_mut<engine::physics::PhysicsDebugDraw>().enabled = env::is_set("BKFR_PHYSDEBUG");
    // Moves both members out of `start`, so nothing below may read them; the asset plugin above
    // was given its root before the move.
    add_app_core(app, AppCoreInputs{std::move(start.data_dir),
                                    std::move(start.settings),
                                    controls::load_controls(),
                                    wallet::load_wallet(),
                                    {setup::build_setup_scene, scene::build_menu_scene, scene::build_game_scene}});
    // Application-wide: no scene switch removes them.
    app.add_plugin("brickfire::sound", sound::sound_plugin);
    app.add_plugin("brickfire::frame_limit", graphics::frame_limit_plugin);
    app.add_plugin("brickfire::screenshot", screenshot::screenshot_plugin);
    ngui::ngui_plugin_build(app);
    // At exit the import's exporters are stopped and its threads joined.
    app.add_plugin("brickfire::setup", setup::setup_plugin_build);
}

}  // namespace brickfire
