// The sample arena drawn headless on lavapipe with its baked lighting: lightmaps, the probe
// volume, the sun and the sky together light the view well above black.

#include "engine/render/camera.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/settings.hpp"
#include "src/combat/player_camera.hpp"
#include "src/world/lighting.hpp"
#include "src/world/map.hpp"
#include "tests/world/map_scene_app.hpp"

namespace brickfire::lighting {
namespace {

constexpr glm::uvec2 view_size{96, 64};

// From above the south end, looking north over the floor and the far wall to the sky.
void spawn_player_camera(engine::Sys& sys) {
    const auto placed = engine::math::Transform::from_translation({0.0f, 2.5f, -9.0f})
                            .looking_at({0.0f, 2.0f, 10.0f}, {0.0f, 1.0f, 0.0f});
    sys.commands().spawn(engine::render::Camera{}, engine::render::PerspectiveProjection{}, placed,
                         engine::math::GlobalTransform::from(placed), combat::PlayerCamera{});
}

// The game scene's map half: description, map scene and lighting, with a camera of our own.
void build_lit_map(engine::ecs::World& world) {
    world.init_resource<map::MapInfo>();
    world.init_resource<map::MapMarkers>();
    scene::add_scene_systems<scene::PreStartup>(world, BKFR_SYSTEM(map::load_map_info));
    map::add_map_collision_systems(world);
    scene::add_scene_systems<scene::Startup>(world, BKFR_SYSTEM(spawn_player_camera));
    add_lighting_systems(world);
}

class LitArena : public map::testing::MapSceneApp {
protected:
    LitArena() {
        app.insert_resource(scene::SceneBuilders{nullptr, nullptr, build_lit_map});
        app.insert_resource(engine::render::RenderSettings{.validation = true, .headless_size = view_size});
        app.add_plugin("engine::render", engine::render::render_plugin);
    }
    void TearDown() override {
        if (auto* state = world().resource<engine::render::RenderState>(); state && state->renderer) {
            EXPECT_EQ(state->renderer->gpu().validation().errors.load(), 0u) << "Vulkan validation errors";
        }
    }
    std::vector<std::byte> picture() {
        auto* state = world().resource<engine::render::RenderState>();
        auto read = state->renderer->read_target(engine::render::RenderTarget::window());
        EXPECT_TRUE(read.ok());
        return read.ok() ? *read : std::vector<std::byte>{};
    }
    // Mean of the red, green and blue bytes between the corners `from` and `to`, in fractions of the view.
    static double mean(const std::vector<std::byte>& pixels, glm::vec2 from, glm::vec2 to) {
        const glm::uvec2 first(from * glm::vec2(view_size)), last(to * glm::vec2(view_size));
        double sum = 0.0;
        for (uint32_t y = first.y; y < last.y; ++y) {
            for (uint32_t x = first.x; x < last.x; ++x) {
                const size_t i = (size_t{y} * view_size.x + x) * 4;
                sum += (int(pixels[i]) + int(pixels[i + 1]) + int(pixels[i + 2])) / 3.0;
            }
        }
        return sum / (double(last.x - first.x) * double(last.y - first.y));
    }
};

TEST_F(LitArena, BakedLightingShowsTheMap) {
    start_game("arena");
    // The lightmap loads only once the map scene has spawned the nodes that name it.
    for (int i = 0; i < 200 && world().query<engine::render::Lightmap>().count() == 0; ++i) {
        run_until_settled();
    }
    frame();
    ASSERT_TRUE(world().res<HasProbes>().value);
    ASSERT_GT(world().query<engine::render::Lightmap>().count(), 0u);
    ASSERT_EQ(world().query<engine::render::Skybox>().count(), 1u);
    const auto pixels = picture();
    ASSERT_EQ(pixels.size(), size_t{view_size.x} * view_size.y * 4);
    EXPECT_GT(mean(pixels, {0, 0}, {1, 1}), 90.0);
    // The far wall faces away from the sun: only baked light (about 75 without lightmaps) shows it.
    EXPECT_GT(mean(pixels, {0.25f, 0.47f}, {0.6f, 0.58f}), 100.0);
    EXPECT_GT(mean(pixels, {0.3f, 0.8f}, {0.7f, 1.0f}), 90.0);  // the floor ahead
    // Above the wall the sky's +Z face (sRGB 130, 170, 225) shows, not the fog-coloured clear colour.
    const size_t sky = (size_t{4} * view_size.x + view_size.x / 2) * 4;
    EXPECT_NEAR(int(pixels[sky]), 130, 3);
    EXPECT_NEAR(int(pixels[sky + 1]), 170, 3);
    EXPECT_NEAR(int(pixels[sky + 2]), 225, 3);
}

}  // namespace
}  // namespace brickfire::lighting
