// Distance fog on lavapipe: far surfaces take the fog colour, near ones keep theirs, and a
// material can opt out.

#include "engine/render/environment.hpp"
#include "engine/render/shapes.hpp"
#include "tests/engine/render/render_app.hpp"

namespace engine::render::testing {
namespace {

struct FogCase {
    float distance;  // metres from the camera to the wall
    bool fog_enabled;
    Rgba expected;
};

class FogTest : public RenderApp, public ::testing::WithParamInterface<FogCase> {};

// Linear fog from 10 to 50 m of blue over a red unlit wall filling the view.
TEST_P(FogTest, ColourByDistance) {
    const FogCase c = GetParam();
    world().insert_resource(ClearColor{{0, 0, 0, 1}});
    const ecs::Entity cam = camera({0, 0, c.distance});
    DistanceFog fog;
    fog.color = {0.0f, 0.0f, 1.0f, 1.0f};
    fog.falloff = FogFalloff::linear(10.0f, 50.0f);
    world().insert(cam, fog);
    asset::StandardMaterial material;
    material.base_color = {1, 0, 0, 1};
    material.unlit = true;
    material.fog_enabled = c.fog_enabled;
    object(add(rectangle(1000, 1000)), add(material));
    frames(2);
    EXPECT_TRUE(near_rgba(at(width / 2, height / 2), c.expected));
}

INSTANTIATE_TEST_SUITE_P(Distances, FogTest,
                         ::testing::Values(FogCase{100, true, {0, 0, 255, 255}}, FogCase{5, true, {255, 0, 0, 255}},
                                           FogCase{100, false, {255, 0, 0, 255}}));

}  // namespace
}  // namespace engine::render::testing
