// Whole frames through the render plugin on a real device: materials, blending, cameras and layers.

#include "render_app.hpp"
#include "engine/render/light.hpp"
#include "engine/render/shapes.hpp"

namespace engine::render::testing {
namespace {

using asset::AlphaMode;

class SceneTest : public RenderApp {};

TEST_F(SceneTest, ClearsToTheClearColorResourceAndCameraOverride) {
    world().insert_resource(ClearColor{{0.0f, 0.0f, 1.0f, 1.0f}});
    camera({0, 0, 5});
    frames();
    EXPECT_TRUE(near_rgba(at(10, 10), {0, 0, 255, 255}));
}

TEST_F(SceneTest, AlphaBlendedQuadOverOpaqueQuad) {
    camera({0, 0, 5}, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
    const auto quad = add(rectangle(2.0f, 2.0f));
    object(quad, unlit({1, 0, 0, 1}));  // opaque red behind
    object(quad, unlit({0, 0, 1, 0.5f}, AlphaMode::Blend), math::Transform::from_translation({0.5f, 0, 1}));
    frames();
    // sRGB encoding of linear 0.5 is 188.
    EXPECT_TRUE(near_rgba(at(32, 32), {188, 0, 188, 255}));   // blue over red
    EXPECT_TRUE(near_rgba(at(18, 32), {255, 0, 0, 255}));     // red alone
    EXPECT_TRUE(near_rgba(at(55, 32), {0, 0, 188, 255}));     // blue over black
}

}  // namespace
}  // namespace engine::render::testing
