// The effect runtime on the sample data's models, spawned by the real glTF loader: the arena's
// torch plays by itself, a double-barrelled gun's flashes fire one at a time.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/scene/components.hpp"
#include "engine/scene/gltf.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "src/combat/player_camera.hpp"
#include "src/core/scene.hpp"
#include "src/world/asset_dir.hpp"
#include "src/world/particles.hpp"

namespace brickfire::particles {
namespace {

using engine::ecs::Entity;

// Runs the effects without a renderer on models loaded by background workers. A test spawns a
// model, calls run_until_settled so that its nodes exist and are set up, and only then looks them
// up by name and steps frames.
class SampleEffects : public ::testing::Test {
protected:
    SampleEffects() {
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = 2}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_plugin("engine::scene", engine::scene::scene_plugin);
        app.add_message<Burst>();
        add_particle_systems(world());
        // The particle systems are registered in the scene's own update schedule; this system
        // drives that schedule from the engine's Update.
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(scene::run_scene_update));
        const auto placed = engine::math::Transform::from_translation({0, 2, -10});
        // Live particles neither move nor age without a player camera, so one has to exist even
        // though nothing is drawn.
        world().spawn(combat::PlayerCamera{}, placed, engine::math::GlobalTransform::from(placed));
    }

    engine::ecs::World& world() { return app.world(); }
    void frame() { app.update_with_delta(1.0 / 64.0); }

    // Returns at once, while the file is still loading: the root has no model nodes yet. AssetDir
    // on the root is what lets emitters below it be set up and find their textures.
    Entity spawn_model(const std::string& dir, const std::string& file) {
        auto handle = world().res_mut<engine::asset::AssetServer>().load<engine::scene::Gltf>(dir + "/" + file);
        return world().spawn(engine::scene::SceneRoot{handle, 0}, AssetDir{dir}, engine::math::Transform{});
    }
    void run_until_settled() {
        // Polls for at most 500 rounds, sleeping 5 ms in each to give the workers time. Running
        // out of rounds is not reported here; it shows in the caller's assertions. Each round also
        // advances the clock by 1/64 s.
        for (int i = 0; i < 500 && world().res<engine::asset::AssetServer>().pending() > 0; ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // One more frame lets the systems act on what the last finished load delivered.
        frame();
    }
    // Names need not be unique, so every match is returned, in breadth-first order. The
    // double-barrel test relies on that order to pair flashes with barrel counters.
    std::vector<Entity> named(Entity root, const std::string& name) {
        std::vector<Entity> out;
        for (Entity e : engine::ecs::descendants_breadth_first(world(), root)) {
            const auto* found = world().get<engine::ecs::Name>(e);
            // Nodes may lack a Name, in which case the pointer is null.
            if (found != nullptr && found->value == name) {
                out.push_back(e);
            }
        }
        return out;
    }

    engine::app::App app;
};

TEST_F(SampleEffects, ArenaTorchPlaysFromTheStartWithItsTexture) {
    const Entity map = spawn_model("maps/arena", "map.gltf");
    run_until_settled();
    const std::vector<Entity> torch = named(map, "Torch_Fire");
    ASSERT_EQ(torch.size(), 1u);
    const ParticleEmitter* emitter = world().get<ParticleEmitter>(torch[0]);
    ASSERT_NE(emitter, nullptr);
    EXPECT_TRUE(emitter->playing);
    run_until_settled();  // the texture requested by the emitter set-up
    EXPECT_EQ(world().res<engine::asset::AssetServer>().load_state(emitter->texture), engine::asset::LoadState::Loaded);
    // Half a second at 1/64 s per frame, for flames to be emitted and climb.
    for (int i = 0; i < 32; ++i) {
        frame();
    }
    size_t rising = 0;
    for (auto [entity, particle] : world().query<Particle>()) {
        // The emitter reference is empty for particles simulated in world space; attached ones
        // hold it and end with their emitter.
        EXPECT_FALSE(particle.emitter);  // world-space flames
        rising += particle.position.y > 1.2f ? 1 : 0;
    }
    EXPECT_GT(rising, 3u);
}

TEST_F(SampleEffects, DoubleBarrelFiresOneFlashPerBurst) {
    const Entity gun = spawn_model("weapons/Weapon11", "weapon.gltf");
    run_until_settled();
    const std::vector<Entity> flashes = named(gun, "GunFlash");
    ASSERT_EQ(flashes.size(), 2u);
    for (uint64_t shot = 0; shot < 2; ++shot) {
        // Replaces the counter of the previous pass: 0 selects the first flash, 1 the second.
        world().insert(gun, Barrel{shot});
        world().write(Burst{gun});
        frame();
        EXPECT_GT(world().get<FlashFire>(flashes[shot])->remaining, 0.0f);
        // Flash and emitter share one node here, so the emitter's flash is its own entity.
        EXPECT_EQ(world().get<ParticleEmitter>(flashes[shot])->flash, flashes[shot]);
        // With the firing frame this makes 9/64 s, about 0.14 s, by which time the flash has to be
        // over and its emitter stopped.
        for (int i = 0; i < 8; ++i) {
            frame();
        }
        EXPECT_FALSE(world().get<ParticleEmitter>(flashes[shot])->playing);
    }
    EXPECT_EQ(world().query<Particle>().count(), 0u);
}

}  // namespace
}  // namespace brickfire::particles
