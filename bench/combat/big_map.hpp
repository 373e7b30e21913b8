#pragma once
// The 100,000-triangle sample map (maps/bench_100k) in a window-less app, its meshes made
// colliders as a map's collision scene is, for the benchmarks of what moves and shoots on it.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/physics/components.hpp"
#include "engine/physics/physics_world.hpp"
#include "engine/physics/plugin.hpp"
#include "engine/scene/components.hpp"
#include "engine/scene/gltf.hpp"
#include "engine/scene/scene_plugin.hpp"

namespace brickfire::bench {

class BigMap {
public:
    BigMap() {
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = 4}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::scene", engine::scene::scene_plugin);
        app.add_plugin("engine::physics", engine::physics::physics_plugin);
    }

    engine::ecs::World& world() { return app.world(); }

    // Loads the map and runs frames until every mesh of it collides; a map that does not come in
    // within half a minute ends the benchmark.
    void load_map() {
        auto handle =
            world().res_mut<engine::asset::AssetServer>().load<engine::scene::Gltf>("maps/bench_100k/map.gltf");
        world().spawn(engine::scene::SceneRoot{handle, 0}, engine::math::Transform{}, engine::math::GlobalTransform{},
                      engine::physics::ColliderConstructorHierarchy{}, engine::physics::RigidBody::Static);
        for (int i = 0; i < 6000 && world().query<engine::physics::ColliderConstructorHierarchy>().count() > 0; ++i) {
            app.update_with_delta(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        app.update_with_delta(0.0);
        if (world().query<engine::physics::Collider>().count() < 25) {
            std::fprintf(stderr, "the 100,000-triangle map did not load\n");
            std::exit(1);
        }
    }

    // The height of the solid ground below (x, z); 0 where there is none.
    float ground(float x, float z) {
        const auto hit = world().res<engine::physics::PhysicsWorld>().cast_ray({x, 50.0f, z}, {0.0f, -1.0f, 0.0f},
                                                                               100.0f, true, {1, {}});
        return hit ? hit->point.y : 0.0f;
    }

    engine::app::App app;
};

}  // namespace brickfire::bench
