// Particles drawn by the renderer on lavapipe through their batches and the particle material: an
// additive particle brightens the view, a blended one covers it, a multiplying one darkens it,
// on the camera's layers only.

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/render/render_app.hpp"

#include "engine/base/log.hpp"
#include "engine/math/visibility.hpp"
#include "engine/render/camera.hpp"
#include "engine/scene/components.hpp"
#include "src/combat/player_camera.hpp"
#include "src/core/env.hpp"
#include "src/core/scene.hpp"
#include "src/world/asset_dir.hpp"
#include "src/world/particles.hpp"

namespace brickfire::particles {
namespace {

using engine::ecs::Entity;

class ParticleDrawing : public engine::render::testing::RenderApp {
protected:
    ParticleDrawing() {
        app.add_message<Burst>();
        add_particle_systems(world());
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(scene::run_scene_update));
    }
    // The particles' camera on +Z looking at the origin, clearing to `clear` (linear RGBA).
    void eye(glm::vec4 clear) {
        const Entity eye =
            camera({0, 0, 5}, engine::render::Camera{.clear_color = engine::render::ClearColorConfig::custom(clear)});
        world().insert(eye, combat::PlayerCamera{});
    }
    // A model with one emitter of a single long-lived square of edge 2 at the origin; `look` adds
    // or overrides definition keys.
    Entity gun(unsigned layer, const std::string& look = R"("color": [1, 0.5, 0, 1])") {
        const auto placed = engine::math::Transform{};
        const Entity root = world().spawn(AssetDir{"weapons/gun"}, placed, engine::math::GlobalTransform{},
                                          engine::render::RenderLayers::layer(layer));
        const Entity node = world().spawn(
            placed, engine::math::GlobalTransform{},
            engine::scene::GltfExtras{R"({"particle_texture": "none.png", "particle": {"life": 1000, "size": 2, )" +
                                      look + R"(, "tiles": [1, 1], "row": 0, "single_row": false}})"});
        world().set_parent(node, root);
        return root;
    }
};

TEST_F(ParticleDrawing, AdditiveParticleShowsOnTheCamerasLayer) {
    eye({0, 0, 0, 1});
    const Entity seen = gun(0);
    const Entity hidden = gun(5);
    frames();
    world().write(Burst{seen});
    world().write(Burst{hidden});
    frames(3);
    ASSERT_EQ(world().query<Particle>().count(), 2u);
    // sRGB (1, 0.5, 0) added once over black; the layer-5 particle at the same place would add
    // as much again.
    const auto centre = at(width / 2, height / 2);
    EXPECT_GE(centre[0], 250);
    EXPECT_NEAR(centre[1], 128, 8);
    EXPECT_LE(centre[2], 5);
    EXPECT_TRUE(engine::render::testing::near_rgba(at(1, 1), {0, 0, 0, 255}));
    // One batch per layer set, and the view saw only its own.
    std::vector<std::pair<uint64_t, bool>> batches;
    for (auto [entity, batch, shown] : world().query<ParticleBatch, engine::math::ViewVisibility>()) {
        batches.emplace_back(batch.layers, shown.visible);
    }
    std::sort(batches.begin(), batches.end());
    EXPECT_EQ(batches, (std::vector<std::pair<uint64_t, bool>>{{1, true}, {1u << 5, false}}));
}

TEST_F(ParticleDrawing, VisibilityTraceCountsParticlesOfTheBatchesAViewDrew) {
    env::set("BKFR_TRACE_FX", "1");
    engine::log::Capture capture;
    eye({0, 0, 0, 1});
    world().write(Burst{gun(0)});
    world().write(Burst{gun(5)});
    frames(70);  // past one second of the virtual clock
    env::remove("BKFR_TRACE_FX");
    EXPECT_TRUE(capture.contains(engine::log::Level::info, "fx vis: 2 particles, 2 inherited, 1 drawn;"));
}

struct BlendCase {
    std::string name;
    glm::vec4 clear;                       // linear
    std::string look;                      // definition keys
    engine::render::testing::Rgba centre;  // 8-bit sRGB
};

void PrintTo(const BlendCase& c, std::ostream* os) { *os << c.name; }

class ParticleBlending : public ParticleDrawing, public ::testing::WithParamInterface<BlendCase> {};

TEST_P(ParticleBlending, ChangesTheBackgroundAtItsPlaceOnly) {
    const BlendCase& c = GetParam();
    eye(c.clear);
    world().write(Burst{gun(0, c.look)});
    frames(3);
    const auto background = at(1, 1);
    EXPECT_TRUE(engine::render::testing::near_rgba(at(width / 2, height / 2), c.centre, 4));
    EXPECT_TRUE(engine::render::testing::near_rgba(at(1, 1), background));
    EXPECT_NE(at(width / 2, height / 2), background);
}

// sRGB 0.5 is linear 0.214; linear 0.214, 0.428 and 0.5 show as 128, 175 and 188.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleBlending,
    ::testing::Values(
        BlendCase{"AdditiveBrightens", {0.214f, 0.214f, 0.214f, 1}, R"("color": [0, 0.5, 0, 1])", {128, 175, 128, 255}},
        BlendCase{
            "AlphaCovers", {0, 0, 1, 1}, R"("color": [1, 0, 0, 1], "render": {"blend": "alpha"})", {255, 0, 0, 255}},
        BlendCase{"AlphaHalfCovers",
                  {0, 0, 1, 1},
                  R"("color": [1, 0, 0, 0.5], "render": {"blend": "alpha"})",
                  {188, 0, 188, 255}},
        BlendCase{"MultiplyDarkens",
                  {0.5f, 0.5f, 0.5f, 1},
                  R"("color": [1, 0, 0, 1], "render": {"blend": "mul"})",
                  {188, 0, 0, 255}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace brickfire::particles
