// Particles drawn by the renderer on lavapipe: an additive particle shows over a black view, on the
// camera's layers only.

#include "tests/engine/render/render_app.hpp"

#include "engine/render/camera.hpp"
#include "engine/scene/components.hpp"
#include "src/core/scene.hpp"
#include "src/world/asset_dir.hpp"
#include "src/world/camera_markers.hpp"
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
        const Entity eye = camera(
            {0, 0, 5},
            engine::render::Camera{.clear_color = engine::render::ClearColorConfig::custom({0, 0, 0, 1})});
        world().insert(eye, combat::PlayerCamera{});
    }
    // A model with one emitter of a single long-lived square of edge 2 at the origin.
    Entity gun(unsigned layer) {
        const auto placed = engine::math::Transform{};
        const Entity root = world().spawn(AssetDir{"weapons/gun"}, placed, engine::math::GlobalTransform{},
                                          engine::render::RenderLayers::layer(layer));
        const Entity node =
            world().spawn(placed, engine::math::GlobalTransform{},
                          engine::scene::GltfExtras{
                              R"({"particle_texture": "none.png", "particle": {"life": 1000, "size": 2,
                "color": [1, 0.5, 0, 1], "tiles": [1, 1], "row": 0, "single_row": false}})"});
        world().set_parent(node, root);
        return root;
    }
};

TEST_F(ParticleDrawing, AdditiveParticleShowsOnTheCamerasLayer) {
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
}

}  // namespace
}  // namespace brickfire::particles
