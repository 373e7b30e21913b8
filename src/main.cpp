#include <optional>
#include <string>

#include "engine/app/app.hpp"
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

using namespace brickfire;

int main(int argc, char** argv) {
    crash::install_crash_log();
    // An automated run that could never write its screenshot fails before it starts.
    if (const std::optional<std::string> problem = screenshot::autoshot_path_problem()) {
        engine::log::get("brickfire")->error("{}", *problem);
        return 1;
    }
    // Read once: the sound volume and the resource come from the same file contents.
    settings::Settings player_settings = settings::load_settings();
    settings::set_sfx_volume(settings::sfx_volume_of(player_settings));
    const std::string data = startup::data_dir();
    const std::optional<std::string> first_argument = argc > 1 ? std::optional<std::string>(argv[1]) : std::nullopt;
    scene::request_scene(
        startup::choose_start_state(first_argument, data, [] { return setup::check_game_install().has_value(); }));

    engine::app::App app;
    engine::window::WindowPluginSettings window_settings;
    window_settings.primary_window = startup::primary_window();
    engine::window::window_plugin(app, window_settings);
    // Every asset path of the game is relative to the data folder.
    app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = data}));
    app.add_plugin("engine::math", engine::math::math_plugin);
    app.add_plugin("engine::scene", engine::scene::scene_plugin);
    app.add_plugin("engine::audio", engine::audio::audio_plugin());
    app.add_plugin("engine::render", engine::render::render_plugin);
    app.add_plugin("engine::ui", engine::ui::ui_plugin);
    app.add_plugin("engine::physics", engine::physics::physics_plugin);
    app.world().res_mut<engine::physics::PhysicsDebugDraw>().enabled = env::is_set("BKFR_PHYSDEBUG");
    add_app_core(app, AppCoreInputs{data,
                                    std::move(player_settings),
                                    controls::load_controls(),
                                    wallet::load_wallet(),
                                    {setup::build_setup_scene, scene::build_menu_scene, scene::build_game_scene}});
    // Application-wide systems: no scene switch removes them.
    app.add_systems<engine::app::Startup>(BKFR_SYSTEM(sound::load_sound_index));
    // Sees what the scene's Update systems did this frame (the clicks of the lobby's screens).
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(sound::lobby_button_sounds).after(&scene::run_scene_update));
    app.add_systems<engine::app::Last>(BKFR_SYSTEM(graphics::limit_frame_rate));
    // Automated runs ignore the player: no key, button, motion or scroll reaches the frame.
    app.add_systems<engine::app::PreUpdate>(BKFR_SYSTEM(screenshot::reset_input_state)
                                                .after(engine::window::InputSystems{})
                                                .run_if(screenshot::autoshot_enabled));
    ngui::ngui_plugin_build(app);
    // At exit the import's exporters are stopped and its threads joined.
    app.add_plugin("brickfire::setup", setup::setup_plugin_build);
    return app.run();
}
