#pragma once
// A headless app with the math and physics plugins, stepped at exactly one fixed step per frame
// unless a test asks otherwise, and recorders for the collision messages.

#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/plugin.hpp"

namespace engine::physics::testing {

inline constexpr double fixed_step = 1.0 / 64.0;

class PhysicsApp : public ::testing::Test {
protected:
    PhysicsApp() {
        app.add_plugin("engine::math", math::math_plugin);
        app.add_plugin("engine::physics", physics_plugin);
        app.add_systems<app::Last>(app::system("record_collisions", [this](Sys& sys) {
            for (const CollisionStarted& message : sys.read<CollisionStarted>()) started.push_back(message);
            for (const CollisionEnded& message : sys.read<CollisionEnded>()) ended.push_back(message);
        }));
    }

    ecs::World& world() { return app.world(); }
    const PhysicsWorld& physics() { return world().res<PhysicsWorld>(); }
    void frame(double seconds = fixed_step) { app.update_with_delta(seconds); }

    ecs::Entity spawn_at(glm::vec3 position, ecs::Entity parent = ecs::Entity::none()) {
        const ecs::Entity entity = world().spawn(math::Transform::from_translation(position), math::GlobalTransform{});
        if (!parent.is_none()) world().add_child(parent, entity);
        return entity;
    }

    // The entity a solid ray straight down through (x, z) hits first, or none.
    ecs::Entity hit_below(float x, float z, std::uint32_t mask = all_layers) {
        auto hit = physics().cast_ray({x, 50.0f, z}, {0, -1, 0}, 100.0f, true, {mask, {}});
        return hit ? hit->entity : ecs::Entity::none();
    }

    app::App app;
    std::vector<CollisionStarted> started;
    std::vector<CollisionEnded> ended;
};

}  // namespace engine::physics::testing
