/*
 * Lets tests play effects without a window. The free functions write the JSON that a node carries,
 * `model` and `node` put it into a small tree, and `frame` steps the app so that the particle
 * systems can react. The remaining helpers read back emitters, particles and the batches made for
 * drawing. A test therefore spawns first, runs at least one frame and only then looks at the
 * results.
 */
#pragma once
// A headless app running the effect runtime from the scene Update schedule, with helpers to
// build model trees the way the scene spawner does (names, transforms, node extras).

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/scene/components.hpp"
#include "src/combat/player_camera.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/world/asset_dir.hpp"
#include "src/world/particles.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::particles::testing {

using engine::ecs::Entity;

// A particle node's extras: the keys every definition needs, unless `extra` gives them, then `extra`.
inline std::string particle_extras(std::string_view extra, std::string_view texture = "fire.png") {
    const std::pair<std::string_view, std::string_view> required[] = {
        {"life", "1"},       {"size", "1"}, {"color", "[1, 1, 1, 1]"},
        {"tiles", "[1, 1]"}, {"row", "0"},  {"single_row", "false"}};
    std::string body(extra);
    for (const auto& [key, value] : required) {
        // Looks for the quoted key with the colon right behind it, so a test that overrides a
        // value must not put a space before the colon; otherwise the key would appear twice.
        if (extra.find("\"" + std::string(key) + "\":") == std::string_view::npos) {
            // The separator is left out for the first key, so an empty `extra` still gives valid
            // JSON.
            body += (body.empty() ? "" : ", ") + ("\"" + std::string(key) + "\": " + std::string(value));
        }
    }
    return R"({"particle_texture": ")" + std::string(texture) + R"(", "particle": {)" + body + "}}";
}

inline std::string flash_extras(float time, std::string_view object = "") {
    std::string def = R"({"flash_fire": {"time": )" + std::to_string(time);
    // An empty name leaves the "object" key out altogether instead of writing an empty string.
    if (!object.empty()) {
        def += R"(, "object": ")" + std::string(object) + "\"";
    }
    return def + "}}";
}

class FxApp : public ::testing::Test {
protected:
    FxApp() {
        // Variables set in the shell or by an earlier test would otherwise reach the effect
        // systems. They are cleared before those systems are added.
        for (const char* name : {"BKFR_TRACE_FX", "BKFR_FX_HOLD"}) {
            env::remove(name);
        }
        app.add_plugin("engine::asset", engine::asset::asset_plugin({data.path(), 1}));
        app.add_plugin("engine::math", engine::math::math_plugin);
        app.add_message<Burst>();
        add_particle_systems(app.world());
        // Nothing else here runs the scene's schedule: this one system in the app's Update drives
        // the particle systems added above.
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(scene::run_scene_update));
    }
    ~FxApp() override {
        // Clears what the test itself may have set, so that the next one in the same process
        // starts clean.
        for (const char* name : {"BKFR_TRACE_FX", "BKFR_FX_HOLD"}) {
            env::remove(name);
        }
    }

    engine::ecs::World& world() { return app.world(); }
    // 1/64 is exact in binary, so 64 frames add up to exactly one second and time limits can be
    // tested without rounding.
    void frame(double seconds = 1.0 / 64.0) { app.update_with_delta(seconds); }
    void frames(int count, double seconds = 1.0 / 64.0) {
        for (int i = 0; i < count; ++i) {
            frame(seconds);
        }
    }

    // A model root with its asset folder.
    Entity model(std::string dir, glm::vec3 at = glm::vec3(0.0f)) {
        const auto placed = engine::math::Transform::from_translation(at);
        return world().spawn(AssetDir{std::move(dir)}, placed, engine::math::GlobalTransform::from(placed));
    }
    // A node below `parent` carrying `extras`, with the components the scene spawner gives nodes
    // (the world placement is the local one until propagation runs).
    Entity node(Entity parent, std::string extras, std::string name = "node",
                engine::math::Transform placed = engine::math::Transform{}) {
        const Entity entity =
            world().spawn(engine::ecs::Name{std::move(name)}, placed, engine::math::GlobalTransform::from(placed),
                          engine::math::Visibility::Inherited, engine::math::InheritedVisibility{},
                          engine::scene::GltfExtras{std::move(extras)});
        // The parent is linked after the spawn, so until propagation has run a moved parent does
        // not show in the node's world placement.
        world().set_parent(entity, parent);
        return entity;
    }
    // Only the marker and a placement, ten units along +z by default; no render camera is needed
    // without a picture.
    Entity camera(glm::vec3 at = {0.0f, 0.0f, 10.0f}) {
        const auto placed = engine::math::Transform::from_translation(at);
        return world().spawn(combat::PlayerCamera{}, placed, engine::math::GlobalTransform::from(placed));
    }
    // Only writes the message; a frame must follow before a system can act on it.
    void burst(Entity entity) { world().write(Burst{entity}); }

    // The entity must already have its emitter, which usually means running a frame first. The
    // reference points into the world's storage, so fetch it anew after later frames.
    const ParticleEmitter& emitter(Entity entity) {
        const ParticleEmitter* found = world().get<ParticleEmitter>(entity);
        EXPECT_NE(found, nullptr);
        return *found;
    }
    std::vector<Entity> particles() {
        std::vector<Entity> out;
        for (auto [entity, particle] : world().query<Particle>()) {
            out.push_back(entity);
        }
        return out;
    }
    size_t particle_count() { return world().query<Particle>().count(); }
    // The pointers lead into component storage and hold only until the world changes; `particles`
    // returns entity ids, which can be kept for comparing across frames.
    std::vector<const ParticleBatch*> batches() {
        std::vector<const ParticleBatch*> out;
        for (auto [entity, batch] : world().query<ParticleBatch>()) {
            out.push_back(&batch);
        }
        return out;
    }
    // The vertices of every batch mesh together: four per drawn particle.
    size_t batched_vertices() {
        size_t total = 0;
        for (const ParticleBatch* batch : batches()) {
            total += world().res<engine::asset::Assets<engine::asset::Mesh>>().get(batch->mesh)->vertex_count();
        }
        return total;
    }

    // Declared before `app` on purpose: the constructor passes its path to the asset plugin, and
    // members are destroyed in reverse, so the folder outlives the app.
    engine::testing::TempFolder data;
    engine::app::App app;
};

}  // namespace brickfire::particles::testing
