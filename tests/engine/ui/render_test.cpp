/*
 * Tests the UI renderer directly, without an app or a window. lay_out() turns the world's nodes
 * into a draw list, prepare() readies one or more lists for a frame slot, and record() draws one
 * of them into an offscreen image and reads it back into pixels. The slot and index given to
 * record() must match the prepare() call and the list's place in it. draw() chains these steps for
 * the usual case of one list in slot 0.
 */
#include "engine/ui/ui_renderer.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/render/offscreen.hpp"
#include "engine/ui/gradient.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text_pipeline.hpp"
#include "tests/engine/ui/boxes.hpp"
#include "tests/engine/ui/test_shaders.hpp"

namespace engine::ui {
namespace {

using Rgba = std::array<int, 4>;
// Used both as the side of the offscreen image and as the area the layout works in, so node
// coordinates and pixel coordinates agree.
constexpr uint32_t kSize = 64;

// Encodes linear light the way an sRGB target stores it: a straight segment near black and a power
// curve above. For 0.5 the curve gives about 0.735, which times 255 rounds to 188. Clamping first
// keeps the result within a byte.
uint8_t to_srgb_byte(float linear) {
    const float c = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

// Draws the world's UI with the real renderer into a 64x64 sRGB image on lavapipe, validation on.
class UiRender : public ::testing::Test {
protected:
    // Each step needs the ones before it, and a failed ASSERT ends the set-up there. GoogleTest
    // then skips the test body but still runs TearDown, which is why that checks gpu for null.
    void SetUp() override {
        auto created = render::GpuContext::create(render::GpuOptions{.validation = true});
        ASSERT_TRUE(created.ok()) << created.error();
        gpu = std::move(created.value());
        auto target_made = render::OffscreenTarget::create(*gpu, kSize, kSize, VK_FORMAT_R8G8B8A8_SRGB);
        ASSERT_TRUE(target_made.ok()) << target_made.error();
        target = std::make_unique<render::OffscreenTarget>(std::move(*target_made));
        auto renderer_made = UiRenderer::create(*gpu);
        ASSERT_TRUE(renderer_made.ok()) << renderer_made.error();
        renderer = std::move(*renderer_made);
        // No asset plugin runs here, so the image store that picture() and prepare() look up is
        // inserted by hand.
        world.insert_resource(asset::Assets<asset::Image>{});
        shaders.add("solid", test_shaders::solid_frag());
    }
    void TearDown() override {
        // The renderer goes first, while the device still exists, so that validation errors raised
        // by its destruction are counted too.
        renderer.reset();
        if (gpu) {
            EXPECT_EQ(gpu->validation().errors.load(), 0u) << "Vulkan validation errors";
        }
    }

    // Texels are given row by row from the top left, and there must be w * h of them.
    asset::Handle<asset::Image> picture(uint32_t w, uint32_t h, std::vector<Rgba> texels) {
        asset::Image image;
        image.width = w;
        image.height = h;
        for (const Rgba& t : texels) {
            image.bytes.insert(image.bytes.end(), {uint8_t(t[0]), uint8_t(t[1]), uint8_t(t[2]), uint8_t(t[3])});
        }
        image.sampler = asset::SamplerDescriptor{};  // nearest: texel borders stay sharp
        return world.res_mut<asset::Assets<asset::Image>>().add(std::move(image));
    }

    // The node has no colour of its own, so the black clear colour shows wherever the component
    // under test draws nothing.
    ecs::Entity node(float left, float top, float w, float h) { return world.spawn(testing::box(left, top, w, h)); }

    UiDrawList lay_out() {
        // The order matters: extraction comes last because it turns the laid-out, stacked nodes
        // into the draw list.
        compute_layout(world, glm::vec2(kSize), 1.0f);
        build_stack(world);
        UiDrawList list;
        extract_ui(world, list);
        return list;
    }
    // A list's place in the call is the index that record() takes later. Only pointers are passed
    // on, so the lists must be alive during the call.
    void prepare(std::initializer_list<const UiDrawList*> lists, uint32_t slot) {
        const std::vector<const UiDrawList*> all(lists);
        ASSERT_TRUE(renderer->prepare(all, world.resource<asset::Assets<asset::Image>>(), slot).ok());
    }
    // Records list `index` prepared in `slot` over black and reads the picture back.
    void record(const UiDrawList& list, uint32_t slot, size_t index) {
        // The call returns only after the GPU has finished, so the lambda may capture by reference
        // and the read below sees the complete picture.
        gpu->submit_and_wait([&](VkCommandBuffer cmd) {
            target->begin(cmd, std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f});
            renderer->record(cmd, slot, index, list, &shaders, UiTargetFormat{}, {kSize, kSize});
            target->end(cmd);
        });
        auto read = target->read_pixels(*gpu);
        ASSERT_TRUE(read.ok()) << read.error();
        // Each recording replaces the previous picture, so a test has to check one before
        // recording the next.
        pixels = std::move(*read);
    }
    void draw() {
        const UiDrawList list = lay_out();
        prepare({&list}, 0);
        record(list, 0, 0);
    }

    Rgba at(uint32_t x, uint32_t y) const {
        const size_t i = (size_t{y} * kSize + x) * 4;
        return {int(pixels[i]), int(pixels[i + 1]), int(pixels[i + 2]), int(pixels[i + 3])};
    }
    // Alpha is ignored. A tolerance of 0 suits flat colours and sharp texels; blended, curved or
    // antialiased results need some room for rounding.
    static void expect_near(Rgba got, Rgba want, int tolerance, const char* where) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c], want[c], tolerance) << where << " channel " << c;
        }
    }

    // Declared ahead of target and renderer, which are made from it. Members are destroyed in
    // reverse order, so the context goes after both.
    std::unique_ptr<render::GpuContext> gpu;
    std::unique_ptr<render::OffscreenTarget> target;
    std::unique_ptr<UiRenderer> renderer;
    UiMaterialShaders shaders;
    ecs::World world;
    std::vector<std::byte> pixels;
};

constexpr Rgba R{255, 0, 0, 255}, G{0, 255, 0, 255}, B{0, 0, 255, 255}, W{255, 255, 255, 255}, K{0, 0, 0, 255};

TEST_F(UiRender, NineSlicedImageKeepsCornersAndStretchesTheRest) {
    // 3x3 texels, one per slice: corners red, sides blue, centre green; borders of 1 texel.
    auto image = picture(3, 3, {R, B, R, B, G, B, R, B, R});
    // Covers x 8 to 55 and y 8 to 47, so (55, 47) is its last pixel. With corners one pixel wide,
    // (9, 9) already belongs to the centre slice.
    ecs::Entity e = node(8, 8, 48, 40);
    ImageNode sliced{image};
    sliced.image_mode = NodeImageMode::sliced(TextureSlicer{{1, 1, 1, 1}, {}, {}, 1.0f});
    world.insert(e, sliced);
    draw();
    expect_near(at(8, 8), R, 0, "top-left corner");
    expect_near(at(55, 47), R, 0, "bottom-right corner");
    expect_near(at(30, 8), B, 0, "top side");
    expect_near(at(8, 30), B, 0, "left side");
    expect_near(at(30, 30), G, 0, "centre");
    expect_near(at(9, 9), G, 0, "the corner is one pixel");
    expect_near(at(4, 4), K, 0, "outside");
}

TEST_F(UiRender, TiledAndFlippedImages) {
    // 2x2: top-left red, top-right green, bottom-left blue, bottom-right white.
    auto image = picture(2, 2, {R, G, B, W});
    ecs::Entity tiled = node(0, 0, 10, 8);  // tiles of 4 px (2 per texel): two whole, one cropped to 2 px
    world.insert(tiled, ImageNode{image, glm::vec4(1.0f), std::nullopt, false, false,
                                  NodeImageMode::tiled(ImageTiling{true, true, 2.0f})});
    // Flipped on both axes, each texel covering 16x16 pixels. Pixel (36, 36) is 4 px into the
    // node, which would be the top-left texel unflipped and is the bottom-right one, white, after
    // the flip.
    ecs::Entity flipped = node(32, 32, 32, 32);
    world.insert(flipped, ImageNode{image, glm::vec4(1.0f), std::nullopt, true, true, {}});
    // The source rectangle picks out just the bottom-right texel, so the whole node is white at
    // half alpha.
    ecs::Entity tinted = node(0, 32, 16, 16);
    world.insert(tinted, ImageNode{image, glm::vec4(1.0f, 1.0f, 1.0f, 0.5f), Rect{{1, 1}, {2, 2}}, false, false, {}});
    draw();
    expect_near(at(0, 0), R, 0, "tile 1");
    expect_near(at(2, 0), G, 0, "tile 1 right");
    expect_near(at(4, 0), R, 0, "tile 2");
    expect_near(at(8, 0), R, 0, "tile 3, cropped");
    expect_near(at(9, 0), R, 0, "tile 3 shows only its left texel");
    expect_near(at(0, 2), B, 0, "lower texel row");
    expect_near(at(0, 4), R, 0, "second tile row");
    expect_near(at(36, 36), W, 0, "flipped: bottom-right texel at the top-left");
    expect_near(at(60, 36), B, 0, "flipped: bottom-left texel at the top-right");
    expect_near(at(36, 60), G, 0, "flipped: top-right texel at the bottom-left");
    // White at half alpha over black, blended in linear light: 0.5 linear is 188 in sRGB.
    expect_near(at(8, 40), {188, 188, 188, 255}, 1, "atlas rectangle, translucent tint");
}

TEST_F(UiRender, TextDrawsOverItsShadow) {
    // The text is laid out into the same image store the renderer reads, so the glyph's atlas page
    // is found when drawing.
    asset::Assets<asset::Image>& images = world.res_mut<asset::Assets<asset::Image>>();
    TextPipeline text;
    ASSERT_NE(text.default_font(), nullptr);
    auto laid = text.layout(*text.default_font(), 0, "I", 40.0f, Justify::Left, images);
    ASSERT_TRUE(laid.ok()) << laid.error();
    ASSERT_EQ(laid->glyphs.size(), 1u);
    // Copied now because the layout is moved into the entity below, while the glyph's position is
    // still needed for the checks.
    const PositionedGlyph glyph = laid->glyphs[0];
    ecs::Entity background = node(0, 0, 64, 64);
    // This colour counts as sRGB: 0.5 reads back as 128, not as the 188 that linear 0.5 would
    // give.
    world.insert(background, BackgroundColor{{0.5f, 0.5f, 0.5f, 1.0f}});
    Node label;
    label.position_type = PositionType::Absolute;
    // std::move is only a cast, so laid->size is still intact when ContentSize reads it, whatever
    // order the arguments are evaluated in.
    ecs::Entity e = world.spawn(label, ContentSize{laid->size}, std::move(*laid), TextColor{{1, 1, 1, 1}},
                                TextShadow{{12.0f, 0.0f}, {0, 0, 0, 1}});
    world.insert(e, ZIndex{1});
    world.add_child(background, e);
    draw();
    // The label sits at the window's origin, so the glyph's position in the layout is also its
    // position in the picture. Steps of 12 px to the right then land on the shadow and past it.
    const glm::ivec2 stem = glm::ivec2(glyph.position + glyph.size * 0.5f);
    expect_near(at(stem.x, stem.y), W, 8, "the letter");
    expect_near(at(stem.x + 12, stem.y), K, 8, "its shadow, 12 px to the right");
    expect_near(at(stem.x + 24, stem.y), {128, 128, 128, 255}, 2, "background");
}

TEST_F(UiRender, RadialGradientFollowsItsStopsInLinearLight) {
    ecs::Entity e = node(0, 0, 64, 64);
    RadialGradient gradient{
        Val::percent(50), Val::percent(50), {{{1, 0, 0, 1}, Val::px(0)}, {{0, 0, 1, 1}, Val::percent(100)}}};
    world.insert(e, gradient);
    draw();
    // The distance from the centre to a corner, about 45.25 px, which is where the test expects
    // the 100% stop.
    const float radius = std::sqrt(2.0f) * 32.0f;
    // Stops are interpolated in linear light.
    std::vector<ResolvedStop> stops = resolve_stops(gradient.stops, radius, 1.0f);
    for (ResolvedStop& stop : stops) {
        stop.color = srgb_to_linear(stop.color);
    }
    for (glm::ivec2 p : {glm::ivec2(32, 32), glm::ivec2(48, 32), glm::ivec2(10, 50), glm::ivec2(0, 0)}) {
        // Half a pixel is added to measure from the pixel's centre. For (48, 32) the distance is
        // about 16.51 px, so t is about 0.365.
        const float t = glm::distance(glm::vec2(p) + 0.5f, glm::vec2(32.0f)) / radius;
        const glm::vec4 want = sample_gradient(stops, t);
        const std::string where = "gradient at " + std::to_string(p.x) + "," + std::to_string(p.y);
        expect_near(at(p.x, p.y), {to_srgb_byte(want.r), to_srgb_byte(want.g), to_srgb_byte(want.b), 255}, 3,
                    where.c_str());
    }
}

TEST_F(UiRender, MaterialsClipsAndRotation) {
    Node clipper;
    clipper.position_type = PositionType::Absolute;
    clipper.width = Val::px(32);
    clipper.height = Val::px(64);
    clipper.overflow = Overflow::Clip;
    ecs::Entity parent = world.spawn(clipper);
    // Spans x 16 to 47 while its parent ends at x = 32, so (20, 8) is painted and (40, 8) is cut
    // off.
    ecs::Entity painted = node(16, 0, 32, 16);  // half of it outside the clip
    world.add_child(parent, painted);
    MaterialNode material{"solid"};
    // The uniform block is filled as raw bytes: the first four floats are the green the shader
    // outputs, the rest are zero.
    const float colour[8] = {0.0f, 1.0f, 0.0f, 1.0f, 0, 0, 0, 0};
    std::memcpy(material.uniform.data(), colour, sizeof(colour));
    world.insert(painted, material);
    ecs::Entity unknown = node(0, 48, 8, 8);
    world.insert(unknown, MaterialNode{"no such shader"});
    // A 40x4 bar turned a quarter about its centre (40, 40) stands upright.
    ecs::Entity bar = node(20, 38, 40, 4);
    world.insert(bar, BackgroundColor{{1, 0, 0, 1}});
    // A quarter turn in radians. The bar then covers about x 38 to 41 and y 20 to 59, so (40, 25)
    // gains the red that (25, 40) loses.
    world.insert(bar, NodeRotation{1.5707964f});
    draw();
    expect_near(at(20, 8), G, 0, "material inside the clip");
    expect_near(at(40, 8), K, 0, "material past the clip");
    expect_near(at(4, 52), K, 0, "a material without a shader draws nothing");
    expect_near(at(40, 25), R, 0, "rotated bar, above its centre");
    expect_near(at(25, 40), K, 0, "rotated bar no longer lies across");
}

// Two frames in flight: preparing the second slot leaves what the first one draws untouched,
// even when a picture both use changes in between (the first keeps the old GPU copy). Lists
// prepared together each read their own gradient stops.
TEST_F(UiRender, EachFrameSlotKeepsWhatItWasPreparedWith) {
    auto image = picture(1, 1, {R});
    ecs::Entity first = node(0, 0, 16, 16);
    world.insert(first, ImageNode{image});
    ecs::Entity first_shaded = node(16, 0, 16, 16);
    // With a single stop the gradient is one flat colour, so any pixel inside the node tells whose
    // stops were read.
    world.insert(first_shaded, RadialGradient{Val::percent(50), Val::percent(50), {{{1, 0, 0, 1}, Val::px(0)}}});
    // The list is kept and recorded after its entities are despawned, so what it draws must not
    // depend on the world any more.
    const UiDrawList early = lay_out();
    prepare({&early}, 0);

    world.despawn(first);
    world.despawn(first_shaded);
    world.insert(node(32, 32, 16, 16), ImageNode{image});
    ecs::Entity second_shaded = node(48, 32, 16, 16);
    world.insert(second_shaded, RadialGradient{Val::percent(50), Val::percent(50), {{{0, 0, 1, 1}, Val::px(0)}}});
    world.res_mut<asset::Assets<asset::Image>>().get_mut(image)->bytes = {0, 255, 0, 255};
    // The bytes were changed in place, so the renderer is told that its copy of this picture is
    // out of date before slot 1 is prepared.
    renderer->invalidate(image.id());
    const UiDrawList late = lay_out();
    // The early list goes in again at index 0, so the late one must find its own stops and images
    // rather than those at the front of the slot.
    prepare({&early, &late}, 1);

    // Recorded only after slot 1 was prepared: if the second preparation had overwritten slot 0's
    // data, green or nothing would appear here.
    record(early, 0, 0);
    expect_near(at(4, 4), R, 0, "slot 0: its image, as the picture was");
    expect_near(at(20, 4), R, 0, "slot 0: its gradient");
    expect_near(at(40, 40), K, 0, "slot 0: nothing of slot 1");
    record(late, 1, 1);
    expect_near(at(40, 40), G, 0, "slot 1: the changed picture");
    expect_near(at(52, 36), B, 0, "slot 1: the second list's gradient reads its own stops");
    expect_near(at(4, 4), K, 0, "slot 1, second list: the first node is gone");
}

}  // namespace
}  // namespace engine::ui
