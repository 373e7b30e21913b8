/*
 * Fills an app with the shared resources, the message queues and the scene plugin, and schedules
 * the graphics settings system. add_app_core calls add_gameplay_messages itself, so a caller of
 * the first does not need the second. The inputs arrive by value, which lets the text, settings
 * and controls be moved into their resources.
 */
#include "src/core/app_core.hpp"

#include "src/bots/messages.hpp"
#include "src/combat/messages.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/graphics.hpp"
#include "src/world/burst.hpp"

namespace brickfire {

void add_gameplay_messages(engine::app::App& app) {
    app.add_message<combat::SpawnBeam>();
    app.add_message<bots::BotDamage>();
    app.add_message<bots::PlayerHit>();
    app.add_message<combat::SpawnAngel>();
    app.add_message<particles::Burst>();
    app.add_message<combat::SpawnProjectile>();
    app.add_message<combat::ShotKick>();
    app.add_message<combat::HitMark>();
    app.add_message<combat::ShotImpact>();
}

void add_app_core(engine::app::App& app, AppCoreInputs inputs) {
    app.insert_resource(DataDir{std::move(inputs.data_dir)});
    app.insert_resource(std::move(inputs.settings));
    app.insert_resource(std::move(inputs.controls));
    app.insert_resource(inputs.wallet);
    app.insert_resource(CurrentMap{"lobby"});
    app.insert_resource(inputs.builders);
    add_gameplay_messages(app);
    app.add_plugin(scene::scenes_plugin_name, scene::scenes_plugin);
    // Runs after the scene's update so that it sees the settings as that update left them.
    app.add_systems<engine::app::Update>(
        BKFR_SYSTEM(graphics::apply_graphics_settings).after(&scene::run_scene_update));
}

}  // namespace brickfire
