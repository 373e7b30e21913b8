#pragma once
// A window-less app that builds game scenes holding only the map scene's systems, through the
// real scene switch, with the real asset server, glTF spawner and physics world.

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/plugin.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/world/map_scene.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::map::testing {

using engine::ecs::Entity;

inline void build_map_only_game(engine::ecs::World& world) { add_map_collision_systems(world); }

class MapSceneApp : public ::testing::Test {
protected:
    explicit MapSceneApp(const std::filesystem::path& data = BKFR_SAMPLE_DATA) {
        scene::take_scene_request();
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = data, .worker_count = 2}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::scene", engine::scene::scene_plugin);
        app.add_plugin("engine::physics", engine::physics::physics_plugin);
        app.insert_resource(DataDir{data.string()});
        app.insert_resource(CurrentMap{"lobby"});
        app.insert_resource(scene::SceneBuilders{nullptr, nullptr, build_map_only_game});
        app.add_plugin(scene::scenes_plugin_name, scene::scenes_plugin);
        app.add_systems<engine::app::Last>(engine::app::system("record_collisions", [this](engine::Sys& sys) {
            for (const engine::physics::CollisionStarted& message : sys.read<engine::physics::CollisionStarted>()) {
                started.push_back(message);
            }
        }));
    }
    ~MapSceneApp() override {
        scene::take_scene_request();
        env::remove("BKFR_MODE");
        env::remove("BKFR_NOBOTS");
    }

    engine::ecs::World& world() { return app.world(); }
    const engine::physics::PhysicsWorld& physics() { return world().res<engine::physics::PhysicsWorld>(); }
    void frame() { app.update_with_delta(1.0 / 64.0); }
    uint32_t ready() { return world().res<CollisionReady>().frames; }

    // Requests a game on `map` and runs the frame whose switch builds it.
    void start_game(const std::string& map) {
        scene::request_scene(scene::Game{map, std::nullopt, false});
        frame();
    }
    // Frames until every load has been stored, then one more so that scenes spawn and collide.
    void run_until_settled() {
        for (int i = 0; i < 500 && world().res<engine::asset::AssetServer>().pending() > 0; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        frame();
    }

    // The root entity named `name`, or none.
    Entity named(const std::string& name) {
        for (auto [entity, found] : world().query<engine::ecs::Name>()) {
            if (found.value == name) {
                return entity;
            }
        }
        return Entity::none();
    }
    // The collider child of the primitive collider named `name`, or none.
    Entity collider_of(const std::string& name) {
        const Entity parent = named(name);
        if (parent.is_none()) {
            return Entity::none();
        }
        const auto* children = world().get<engine::ecs::Children>(parent);
        return children != nullptr && children->entities.size() == 1 ? children->entities[0] : Entity::none();
    }

    engine::app::App app;
    std::vector<engine::physics::CollisionStarted> started;
};

// The folder is made before the app that reads it.
struct DataFolder {
    engine::testing::TempFolder data;
};

// The app on a fresh, empty data folder that a test fills.
class TempMapSceneApp : public DataFolder, public MapSceneApp {
protected:
    TempMapSceneApp() : MapSceneApp(data.path()) {}
};

}  // namespace brickfire::map::testing
