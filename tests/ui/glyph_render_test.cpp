// The glyph material drawn by the real UI renderer into an sRGB picture on lavapipe (validation
// on), over the dark background the correction assumes: a glyph then looks as the exporting
// toolkit drew it, mixing gamma-encoded values.

#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/offscreen.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/ui_renderer.hpp"
#include "src/ui/ui_images.hpp"

namespace brickfire::ngui {
namespace {

using namespace engine;

constexpr uint32_t kSize = 16;
// Read back from the sRGB target this is 0.2 * 255 = 51, the value expected wherever a glyph draws
// nothing.
constexpr float kBackground = 0.2f;  // gamma-encoded

// The sRGB decoding curve. The clear colour has to be linear because the sRGB target encodes on
// writing: 0.2 goes in as about 0.033 and comes out as 0.2 again.
float to_linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

// Holds a GPU context, a small offscreen target and a renderer, plus a bare world without an app,
// so `draw` runs the UI steps itself.
class GlyphRender : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = render::GpuContext::create(render::GpuOptions{.validation = true});
        ASSERT_TRUE(created.ok()) << created.error();
        gpu = std::move(created.value());
        auto target_made = render::OffscreenTarget::create(*gpu, kSize, kSize, VK_FORMAT_R8G8B8A8_SRGB);
        ASSERT_TRUE(target_made.ok()) << target_made.error();
        target = std::make_unique<render::OffscreenTarget>(std::move(*target_made));
        auto renderer_made = ui::UiRenderer::create(*gpu);
        ASSERT_TRUE(renderer_made.ok()) << renderer_made.error();
        renderer = std::move(*renderer_made);
        world.insert_resource(asset::Assets<asset::Image>{});
        register_glyph_shader(shaders);
    }
    void TearDown() override {
        // The renderer goes first so that validation errors raised by its destruction are still
        // counted. The context is null when its creation failed in `SetUp`, hence the check.
        renderer.reset();
        if (gpu) {
            EXPECT_EQ(gpu->validation().errors.load(), 0u) << "Vulkan validation errors";
        }
    }

    // A 4 x 1 page of white texels with the given coverages, sampled nearest.
    ImageHandle page(std::array<uint8_t, 4> coverage) {
        asset::Image image;
        image.width = 4;
        image.height = 1;
        // The coverage sits in the alpha byte of a white RGBA texel, so the colour comes from the
        // material alone.
        for (const uint8_t a : coverage) image.bytes.insert(image.bytes.end(), {255, 255, 255, a});
        image.sampler = asset::SamplerDescriptor{};
        return world.res_mut<asset::Assets<asset::Image>>().add(std::move(image));
    }

    // A glyph quad over the whole picture showing texel `texel` of `page` with `color`.
    void draw(const ImageHandle& page, int texel, std::array<float, 4> color) {
        ui::Node n;
        n.position_type = ui::PositionType::Absolute;
        n.width = ui::Val::px(float(kSize));
        n.height = ui::Val::px(float(kSize));
        // The rectangle is x, y, width and height as fractions of the page. Texel 2 gives x 0.5
        // and width 0.25, so the whole quad shows that one texel.
        const GlyphMaterial material{{0.25f * float(texel), 0.0f, 0.25f, 1.0f}, color, page};
        const ecs::Entity glyph = world.spawn(n, glyph_material_node(material));
        // From here the quad takes its path by hand: layout gives it size and position, the stack
        // its drawing order, and extraction turns it into the list the renderer prepares and
        // records.
        ui::compute_layout(world, glm::vec2(kSize), 1.0f);
        ui::build_stack(world);
        ui::UiDrawList list;
        ui::extract_ui(world, list);
        const std::vector<const ui::UiDrawList*> lists{&list};
        ASSERT_TRUE(renderer->prepare(lists, world.resource<asset::Assets<asset::Image>>(), 0).ok());
        const float clear = to_linear(kBackground);
        gpu->submit_and_wait([&](VkCommandBuffer cmd) {
            target->begin(cmd, std::array<float, 4>{clear, clear, clear, 1.0f});
            renderer->record(cmd, 0, 0, list, &shaders, ui::UiTargetFormat{}, {kSize, kSize});
            target->end(cmd);
        });
        // The world is shared by all cases of a test, so a glyph left behind would be drawn again
        // under the next one.
        world.despawn(glyph);
        auto read = target->read_pixels(*gpu);
        ASSERT_TRUE(read.ok()) << read.error();
        pixels = std::move(*read);
    }

    // Byte (8 * 16 + 8) * 4 = 544 of tightly packed RGBA rows. Red is enough because background
    // and tints are all grey. `draw` must have filled `pixels` before.
    int red_at_centre() const { return int(pixels[(size_t{kSize / 2} * kSize + kSize / 2) * 4]); }

    // Declared before the target and the renderer so that it is destroyed after both, which were
    // created from it.
    std::unique_ptr<render::GpuContext> gpu;
    std::unique_ptr<render::OffscreenTarget> target;
    std::unique_ptr<ui::UiRenderer> renderer;
    ui::UiMaterialShaders shaders;
    ecs::World world;
    std::vector<std::byte> pixels;
};

TEST_F(GlyphRender, CoverageMixesLikeGammaEncodedValues) {
    // Half coverage in white expects 0.5 + 0.1 = 0.6, or 153 of 255. Mixing linear values instead
    // would give about 190, far outside the tolerance.
    const struct {
        const char* name;
        int texel;
        std::array<float, 4> color;
        float expected;  // gamma-encoded result over the background
    } cases[] = {
        {"full coverage, white", 3, {1, 1, 1, 1}, 1.0f},
        {"half coverage, white", 1, {1, 1, 1, 1}, 0.5f * 1.0f + 0.5f * kBackground},
        {"quarter coverage, white", 0, {1, 1, 1, 1}, 0.25f * 1.0f + 0.75f * kBackground},
        {"half coverage of a mid grey", 1, {0.6f, 0.6f, 0.6f, 1}, 0.5f * 0.6f + 0.5f * kBackground},
        {"a transparent tint draws nothing", 3, {1, 1, 1, 0}, kBackground},
        {"no coverage draws nothing", 2, {1, 1, 1, 1}, kBackground},
    };
    // Texel 0 is a quarter, 1 a half, 2 nothing and 3 full coverage. 64 and 128 are slightly more
    // than the exact fractions of 255, which the tolerance of 2 absorbs.
    const ImageHandle coverage = page({64, 128, 0, 255});
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        draw(coverage, test.texel, test.color);
        EXPECT_NEAR(red_at_centre(), test.expected * 255.0f, 2.0f);
    }
}

}  // namespace
}  // namespace brickfire::ngui
