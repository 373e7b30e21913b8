#pragma once
// A window-less app with the real collision world in which the player's registration runs from
// the scene schedules, stepped one fixed step of 1/64 s per frame, with boxes as level geometry
// and the keyboard pressed by hand.

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/plugin.hpp"
#include "engine/window/input.hpp"
#include "src/combat/camera.hpp"
#include "src/combat/player.hpp"
#include "src/core/controls.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/core/settings.hpp"
#include "src/world/map.hpp"
#include "src/world/map_scene.hpp"

namespace brickfire::combat::testing {

using engine::ecs::Entity;
using engine::window::KeyCode;

inline constexpr double step_secs = 1.0 / 64.0;
inline constexpr float step = 1.0f / 64.0f;

class PlayerApp : public ::testing::Test {
protected:
    PlayerApp() {
        clear_switches();
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::physics", engine::physics::physics_plugin);
        app.insert_resource(engine::window::ButtonInput<KeyCode>{});
        app.insert_resource(engine::window::ButtonInput<engine::window::MouseButton>{});
        app.insert_resource(controls::Controls{});
        app.insert_resource(settings::Settings{});
        app.insert_resource(CameraMode::Walk);
        app.insert_resource(PlayerVitals{});
        app.insert_resource(map::MapMarkers{});
        app.add_systems<engine::app::FixedUpdate>(BKFR_SYSTEM(scene::run_scene_fixed_update));
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(scene::run_scene_update));
        add_player_systems(world());
    }
    ~PlayerApp() override { clear_switches(); }

    static void clear_switches() {
        for (const char* name :
             {"BKFR_AUTOWALK", "BKFR_SPAWN", "BKFR_TRACE", "BKFR_CAM", "BKFR_YAW", "BKFR_PITCH", "BKFR_MODE"}) {
            env::remove(name);
        }
    }

    engine::ecs::World& world() { return app.world(); }

    // A static box between two corners, optionally a named object with a surface kind.
    Entity box(glm::vec3 low, glm::vec3 high, std::optional<map::Surface> surface = std::nullopt,
               const std::string& name = "") {
        const auto placed = engine::math::Transform::from_translation((low + high) * 0.5f);
        const Entity entity = world().spawn(engine::physics::Collider{engine::physics::Cuboid{(high - low) * 0.5f}},
                                            placed, engine::math::GlobalTransform::from(placed));
        if (surface) world().insert(entity, *surface);
        if (!name.empty()) world().insert(entity, engine::ecs::Name{name});
        return entity;
    }
    // The ground: a wide slab whose top is at y = 0.
    Entity floor() { return box({-50.0f, -1.0f, -50.0f}, {50.0f, 0.0f, 50.0f}); }

    // Spawns the player through the scene Startup at `at` (BKFR_SPAWN), then lets the physics
    // take up every collider without a step.
    Entity spawn_at(glm::vec3 at) {
        env::set("BKFR_SPAWN", std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z));
        engine::app::run_schedule<scene::Startup>(world());
        env::remove("BKFR_SPAWN");
        app.update_with_delta(0.0);
        root = world().query<engine::ecs::With<Player>>().single().has_value()
                   ? std::get<0>(*world().query<engine::ecs::With<Player>>().single())
                   : Entity::none();
        return root;
    }
    // Standing on the floor, settled.
    void stand_at(glm::vec3 at) {
        floor();
        spawn_at(at + glm::vec3(0.0f, 1.02f, 0.0f));
        steps(8);
    }

    void steps(int count = 1) {
        for (int i = 0; i < count; ++i) {
            app.update_with_delta(step_secs);
            clear_transitions();
        }
    }
    void press(KeyCode key) { world().res_mut<engine::window::ButtonInput<KeyCode>>().press(key); }
    void release(KeyCode key) { world().res_mut<engine::window::ButtonInput<KeyCode>>().release(key); }
    void clear_transitions() { world().res_mut<engine::window::ButtonInput<KeyCode>>().clear(); }

    const Player& player() { return *world().get<Player>(root); }
    Player& player_mut() { return *world().get_mut<Player>(root); }
    PlayerVitals& vitals() { return world().res_mut<PlayerVitals>(); }
    // Where the last fixed step left the body (the drawn transform trails it by a blend).
    glm::vec3 position() {
        const auto* ends = world().get<engine::physics::TransformInterpolation>(root);
        if (ends != nullptr && ends->end) return ends->end->translation;
        return world().get<engine::math::Transform>(root)->translation;
    }

    engine::app::App app;
    Entity root = Entity::none();
};

}  // namespace brickfire::combat::testing
