/*
 * Checks which picture a screen node shows and in what manner, and how a sprite's paddings shrink
 * its rectangle. Each table case edits its own copy of the fixture's one-node screen through a
 * callback and passes it to choose_visual, so cases cannot affect one another. The answer is
 * compared in stages: whether an entity is wanted, whether it has a picture, and only then handle,
 * colour, rectangle, flips and mode. The padding test needs no screen and hands number lists
 * straight to apply_sprite_padding.
 */
#include "src/ui/screen_images.hpp"

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/asset/assets.hpp"
#include "tests/ui/screen_kit.hpp"

namespace brickfire::ngui {
namespace {

using engine::ui::NodeImageMode;
using engine::ui::Rect;
using Kind = NodeImageMode::Kind;

constexpr float k = 0.5f;              // pixels per virtual unit
// The node is 200 units wide, so this follows from k: 200 x 0.5 = 100.
constexpr float pixel_width = 100.0f;  // of the node
const glm::vec4 tint{0.2f, 0.4f, 0.6f, 0.5f};

// A screen of one widget node with an atlas "Main" (sprite records below), a texture "plate.png"
// and pictures to tell apart.
class ChooseVisual : public ::testing::Test {
protected:
    ChooseVisual() {
        // The three images hold nothing; the cases tell them apart only by the id of their handle.
        page = images.add(engine::asset::Image{});
        plate = images.add(engine::asset::Image{});
        picture = images.add(engine::asset::Image{});
        NodeDef node = testing::node("Node");
        node.widget = testing::widget(200, 60);
        screen = make_screen({node});
        AtlasDef atlas;
        atlas.png = "atlas.png";
        // A record is x, y, width, height, then borders left, right, top, bottom, then four
        // paddings, then a flag that drops the centre. Records may stop early: Plain has no
        // borders, while Flat has them as zeros, and Short lacks even its height.
        atlas.sprites = {
            {"Plain", {10, 20, 30, 40}},
            {"Sliced", {0, 0, 16, 16, 1, 2, 3, 4}},
            {"Flat", {0, 0, 16, 16, 0, 0, 0, 0}},
            {"Centreless", {0, 0, 16, 16, 1, 2, 3, 4, 0, 0, 0, 0, 1}},
            {"Short", {0, 0, 16}},
        };
        screen.atlases.emplace("Main", AtlasEntry{atlas, page});
        screen.textures.emplace("plate.png", plate);
    }

    // Runs one case. The callback's second argument is node 0 inside the copied screen, so a
    // callback that grew the node list would leave that reference dangling.
    VisualChoice choose(const std::function<void(NguiScreen&, NodeDef&)>& set_up) {
        NguiScreen changed = screen;
        set_up(changed, changed.nodes[0]);
        return choose_visual(changed, 0, tint, k, pixel_width);
    }

    engine::asset::Assets<engine::asset::Image> images;
    ImageHandle page, plate, picture;
    NguiScreen screen;
};

// Builds a sprite of atlas Main. The cases show the types: 0 simple, 1 sliced, 2 tiled, 3 filled,
// 4 advanced, which is sliced as well; flip 1 is horizontal, 2 vertical, 3 both.
SpriteDef sprite(std::string name, int32_t type = 0, int32_t flip = 0) {
    SpriteDef def;
    def.atlas = "Main";
    def.name = std::move(name);
    def.type = type;
    def.flip = flip;
    def.fill_center = true;
    def.fill_amount = 1.0f;
    return def;
}

// Type 1 is sliced and 2 tiled, as for sprites, but the border has another order than in a sprite
// record: left, bottom, right, top.
TextureDef texture(std::optional<std::string> png, int32_t type = 0, std::optional<Vec4> border = std::nullopt) {
    TextureDef def;
    def.png = std::move(png);
    def.type = type;
    def.border = border;
    return def;
}

// A sprite or texture that cannot be resolved gives no entity, while a node with neither still
// gets one, without a picture.
TEST_F(ChooseVisual, PictureRectangleFlipsAndModeOfEveryKindOfNode) {
    // Plain starts at (10, 20) and measures 30 x 40. Direction 0 keeps the left part: half of 30
    // is 15, so the right edge is 10 + 15 = 25. Direction 1 keeps the bottom: a quarter of 40 is
    // 10, so the top edge is 60 - 10 = 50. Amounts below 0 count as 0, 0.999 already counts as
    // whole, and direction 2 cuts nothing.
    const auto filled = [](float amount, int32_t dir) {
        SpriteDef def = sprite("Plain", 3);
        def.fill_amount = amount;
        def.fill_dir = dir;
        return def;
    };
    const struct {
        const char* name;
        std::function<void(NguiScreen&, NodeDef&)> set_up;
        bool spawn;
        std::optional<ImageHandle> image;  // none: an entity without picture
        // Two corners in atlas pixels, not position and size; empty where the whole picture is
        // shown.
        std::optional<Rect> rect;
        bool flip_x, flip_y;
        NodeImageMode mode;
    } cases[] = {
        {"a picture set at run time, whole and stretched",
         [&](NguiScreen& s, NodeDef& n) {
             // Key 0 is the node's index. The texture below is known and tiled, so a stretched
             // `picture` shows that this entry replaces both the texture's image and its mode.
             s.images.emplace(0, picture);
             n.texture = texture("plate.png", 2);
         },
         true,
         picture,
         std::nullopt,
         false,
         false,
         {}},
        {"neither sprite nor texture: a label's entity",
         [](NguiScreen&, NodeDef&) {},
         true,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"a texture flipped both ways",
         [](NguiScreen&, NodeDef& n) {
             n.texture = texture("plate.png");
             n.texture->flip = 3;
         },
         true,
         plate,
         std::nullopt,
         true,
         true,
         {}},
        {"a tiled texture: the node's pixel width over its width",
         [](NguiScreen&, NodeDef& n) { n.texture = texture("plate.png", 2); }, true, plate, std::nullopt, false, false,
         NodeImageMode::tiled({true, true, pixel_width / 200.0f})},
        {"a tiled texture of width 0 counts it as 1",
         [](NguiScreen&, NodeDef& n) {
             n.texture = texture("plate.png", 2);
             // The divisor is then 1 instead of 0, so the stretch is 100 / 1 = 100.
             n.widget->w = 0.0f;
         },
         true, plate, std::nullopt, false, false, NodeImageMode::tiled({true, true, pixel_width})},
        {"a sliced texture reads its border as left, bottom, right, top",
         [](NguiScreen&, NodeDef& n) {
             // The expected border is in the order left, top, right, bottom, so 40 moves from last
             // to second and 20 from second to last.
             n.texture = texture("plate.png", 1, Vec4{10, 20, 30, 40});
         },
         true, plate, std::nullopt, false, false, NodeImageMode::sliced({{10, 40, 30, 20}, {}, {}, k})},
        {"a sliced texture without border is stretched",
         [](NguiScreen&, NodeDef& n) {
             n.texture = texture("plate.png", 1, Vec4{0, 0, 0, 0});
         },
         true,
         plate,
         std::nullopt,
         false,
         false,
         {}},
        {"a texture whose picture is unknown: no entity",
         [](NguiScreen&, NodeDef& n) { n.texture = texture("missing.png"); },
         false,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"a texture without picture name: no entity",
         [](NguiScreen&, NodeDef& n) { n.texture = texture({}); },
         false,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"a sprite without atlas: no entity",
         [](NguiScreen&, NodeDef& n) {
             n.sprite = sprite("Plain");
             // sprite() fills in Main, so the atlas has to be taken away afterwards.
             n.sprite->atlas.reset();
         },
         false,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"a sprite of an unknown atlas: no entity",
         [](NguiScreen&, NodeDef& n) {
             n.sprite = sprite("Plain");
             n.sprite->atlas = "Other";
         },
         false,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"an unknown sprite: no entity",
         [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Nothing"); },
         false,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"a sprite record of three numbers: no entity",
         [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Short"); },
         false,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"a sprite keeps its atlas over a picture set at run time",
         [&](NguiScreen& s, NodeDef& n) {
             // The same entry as in the first case, but here the sprite wins: the expected image
             // is `page`, with the sprite's own rectangle.
             s.images.emplace(0, picture);
             n.sprite = sprite("Plain");
         },
         true,
         page,
         Rect{{10, 20}, {40, 60}},
         false,
         false,
         {}},
        {"a simple sprite flipped horizontally",
         [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Plain", 0, 1); },
         true,
         page,
         Rect{{10, 20}, {40, 60}},
         true,
         false,
         {}},
        {"a sliced sprite: borders left [4], top [6], right [5], bottom [7]",
         [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Sliced", 1, 2); }, true, page, Rect{{0, 0}, {16, 16}}, false,
         true, NodeImageMode::sliced({{1, 3, 2, 4}, {}, {}, k})},
        {"an advanced sprite is sliced too", [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Sliced", 4); }, true,
         page, Rect{{0, 0}, {16, 16}}, false, false, NodeImageMode::sliced({{1, 3, 2, 4}, {}, {}, k})},
        {"a sliced sprite of four numbers is stretched",
         [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Plain", 1); },
         true,
         page,
         Rect{{10, 20}, {40, 60}},
         false,
         false,
         {}},
        {"a sliced sprite with borders of 0 is stretched",
         [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Flat", 1); },
         true,
         page,
         Rect{{0, 0}, {16, 16}},
         false,
         false,
         {}},
        {"a sliced sprite without its centre: border cells only",
         [](NguiScreen&, NodeDef& n) {
             n.sprite = sprite("Sliced", 1);
             // The record has borders and no centre flag, so only this setting turns the picture
             // off; the next case does the reverse and leaves the setting on.
             n.sprite->fill_center = false;
         },
         true,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"the centre flag sends a sliced sprite to border cells",
         [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Centreless", 4); },
         true,
         std::nullopt,
         std::nullopt,
         false,
         false,
         {}},
        {"a tiled sprite: tiles scaled by k", [](NguiScreen&, NodeDef& n) { n.sprite = sprite("Plain", 2); }, true,
         page, Rect{{10, 20}, {40, 60}}, false, false, NodeImageMode::tiled({true, true, k})},
        {"filled to half, horizontally: the left half",
         [&](NguiScreen&, NodeDef& n) { n.sprite = filled(0.5f, 0); },
         true,
         page,
         Rect{{10, 20}, {25, 60}},
         false,
         false,
         {}},
        {"filled to a quarter, vertically: the bottom quarter",
         [&](NguiScreen&, NodeDef& n) { n.sprite = filled(0.25f, 1); },
         true,
         page,
         Rect{{10, 50}, {40, 60}},
         false,
         false,
         {}},
        {"filled below 0: nothing of it",
         [&](NguiScreen&, NodeDef& n) { n.sprite = filled(-1.0f, 0); },
         true,
         page,
         Rect{{10, 20}, {10, 60}},
         false,
         false,
         {}},
        {"filled to 0.999: whole",
         [&](NguiScreen&, NodeDef& n) { n.sprite = filled(0.999f, 0); },
         true,
         page,
         Rect{{10, 20}, {40, 60}},
         false,
         false,
         {}},
        {"filled in another direction: whole",
         [&](NguiScreen&, NodeDef& n) { n.sprite = filled(0.5f, 2); },
         true,
         page,
         Rect{{10, 20}, {40, 60}},
         false,
         false,
         {}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const VisualChoice choice = choose(test.set_up);
        EXPECT_EQ(choice.spawn, test.spawn);
        // Ends the whole test on a mismatch, because the lines below read both optionals.
        ASSERT_EQ(choice.image.has_value(), test.image.has_value());
        if (!choice.image) continue;
        const engine::ui::ImageNode& image = *choice.image;
        EXPECT_EQ(image.image.id(), test.image->id());
        EXPECT_EQ(image.color, tint);
        EXPECT_EQ(image.rect, test.rect);
        EXPECT_EQ(image.flip_x, test.flip_x);
        EXPECT_EQ(image.flip_y, test.flip_y);
        // Borders and stretch belong to one mode, so the kinds have to agree before they are
        // compared.
        ASSERT_EQ(image.image_mode.kind, test.mode.kind);
        if (test.mode.kind == Kind::Sliced) {
            const engine::ui::TextureSlicer& got = image.image_mode.slicer;
            const engine::ui::TextureSlicer& want = test.mode.slicer;
            EXPECT_EQ(got.border.left, want.border.left);
            EXPECT_EQ(got.border.top, want.border.top);
            EXPECT_EQ(got.border.right, want.border.right);
            EXPECT_EQ(got.border.bottom, want.border.bottom);
            EXPECT_EQ(got.max_corner_scale, want.max_corner_scale);
        }
        if (test.mode.kind == Kind::Tiled) {
            EXPECT_TRUE(image.image_mode.tiling.tile_x && image.image_mode.tiling.tile_y);
            EXPECT_FLOAT_EQ(image.image_mode.tiling.stretch_value, test.mode.tiling.stretch_value);
        }
    }
}

// Record places 8 to 11 hold the paddings left, right, top, bottom. They count toward the full
// size that is stretched over the box, and the picture gets what is left once they are cut off. A
// flip swaps the two paddings along its axis, so the empty margin moves with the mirrored picture.
TEST(SpritePadding, ShrinksTheRectangleByPaddingsThatFlipsSwap) {
    const Rect box{{0, 0}, {100, 50}};
    const AtlasEntry atlas;
    // 10 x 10 with paddings left 2, right 4, top 1, bottom 3: 16 x 14 in all, 6.25 and 50/14
    // pixels per atlas pixel.
    const std::vector<float> padded{0, 0, 10, 10, 0, 0, 0, 0, 2, 4, 1, 3};
    const float sy = 50.0f / 14.0f;
    // Odd full sizes lose one extra pixel: 31 wide gives 100 / 31 per pixel, cut from the right; 5
    // high gives 50 / 5 = 10, cut from the top. In the last case the full width is -5 + 10 = 5, so
    // a pixel is 20; left lands at 10 x 20 = 200, right at 100 - 20 = 80, and the two are swapped.
    const struct {
        const char* name;
        std::vector<float> record;
        int32_t flip;
        Rect expected;
    } cases[] = {
        {"no flip", padded, 0, {{12.5f, sy}, {75.0f, 50 - 3 * sy}}},
        {"flipped horizontally: the right padding on the left", padded, 1, {{25.0f, sy}, {87.5f, 50 - 3 * sy}}},
        {"flipped vertically: the bottom padding on top", padded, 2, {{12.5f, 3 * sy}, {75.0f, 50 - sy}}},
        {"flipped both ways", padded, 3, {{25.0f, 3 * sy}, {87.5f, 50 - sy}}},
        {"31 wide without paddings: one atlas pixel less on the right",
         {0, 0, 31, 20},
         0,
         {{0, 0}, {100 - 100.0f / 31.0f, 50}}},
        {"an odd height: one more on top", {0, 0, 10, 5}, 0, {{0, 10}, {100, 50}}},
        {"no size at all: unchanged", {0, 0, 10, 10, 0, 0, 0, 0, -5, -5, 0, 0}, 0, box},
        {"padding past the far edge: corners put in order",  // 5 wide in all: odd, one more on the right
         {0, 0, -5, 10, 0, 0, 0, 0, 10, 0, 0, 0},
         0,
         {{80, 0}, {200, 50}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        SpriteDef def = sprite("Any", 0, test.flip);
        // Holds pointers to the atlas and to the case's numbers, so both must outlive the call
        // below.
        const SpriteRecord record{&atlas, &test.record};
        const Rect got = apply_sprite_padding(def, record, box);
        EXPECT_NEAR(got.min.x, test.expected.min.x, 1e-4f);
        EXPECT_NEAR(got.min.y, test.expected.min.y, 1e-4f);
        EXPECT_NEAR(got.max.x, test.expected.max.x, 1e-4f);
        EXPECT_NEAR(got.max.y, test.expected.max.y, 1e-4f);
    }
}

}  // namespace
}  // namespace brickfire::ngui
