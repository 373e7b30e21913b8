#pragma once
// The application-wide part of the game: the resources every scene shares, the gameplay
// messages, the scene machinery and the systems that no scene switch removes.

#include <string>

#include "engine/app/app.hpp"
#include "src/armory/wallet.hpp"
#include "src/core/controls.hpp"
#include "src/core/scene.hpp"
#include "src/core/settings.hpp"

namespace brickfire {

// What start-up has read before the engine exists.
struct AppCoreInputs {
    std::string data_dir;
    settings::Settings settings;
    controls::Controls controls;
    wallet::Wallet wallet;
    scene::SceneBuilders builders;
};

// Inserts DataDir, Settings, Controls, Wallet, CurrentMap ("lobby") and SceneBuilders in this
// order, registers the nine gameplay messages and adds ScenesPlugin. The application-wide
// systems and the screen-layout runtime follow (see main).
void add_app_core(engine::app::App& app, AppCoreInputs inputs);

// Registers the queues of the nine gameplay messages, which every scene writes and reads.
void add_gameplay_messages(engine::app::App& app);

}  // namespace brickfire
