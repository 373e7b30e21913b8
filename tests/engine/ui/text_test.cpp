/*
 * Tests text from shaping up to laid-out nodes, without drawing anything. The first fixture calls
 * the text pipeline directly and checks glyph positions, line sizes and the atlas bitmaps; a
 * separate test fills a tiny atlas by hand. The last fixture runs the asset and UI plugins in an
 * app, where Text entities get their layout and node size as frames are updated. Layout components
 * are therefore checked only after frames() or wait_for_loads().
 */
#include "engine/ui/text_pipeline.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <thread>

#include <unistd.h>
#include <glm/common.hpp>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text_system.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {
namespace {

// Shapes with the real default font (DejaVu Sans from fonts-dejavu-core).
class TextShaping : public ::testing::Test {
protected:
    // The ASSERT keeps test bodies from running with a null font, which they dereference without
    // checking.
    void SetUp() override {
        font = pipeline.default_font();
        ASSERT_NE(font, nullptr) << "fonts-dejavu-core is not installed";
    }
    // A shaping error is recorded as a failure and an empty layout is returned, so callers that
    // index glyphs check the count first where it matters.
    TextLayoutInfo shape(std::string_view text, Justify justify = Justify::Left, float size = 32.0f) {
        Result<TextLayoutInfo> info = pipeline.layout(*font, 0, text, size, justify, images);
        EXPECT_TRUE(info.ok()) << info.error();
        return info.ok() ? std::move(info).value() : TextLayoutInfo{};
    }
    // Shared by all shape() calls of a test, so glyphs placed in the atlas by one call can be
    // reused by the next.
    asset::Assets<asset::Image> images;
    TextPipeline pipeline;
    const Font* font = nullptr;
};

TEST_F(TextShaping, AppliesLigaturesAndKerning) {
    EXPECT_LT(shape("office").glyphs.size(), 6u) << "the ffi ligature joins letters";
    const float pair = shape("AV").size.x;
    EXPECT_LT(pair, shape("A").size.x + shape("V").size.x) << "A and V are kerned together";
}

TEST_F(TextShaping, StacksLinesAndJustifiesThemAgainstTheWidest) {
    const TextLayoutInfo one = shape("ab");
    const TextLayoutInfo wide = shape("abcdef");
    // The share is the part of the spare width that goes to the left of the shorter line: none,
    // half or all of it.
    for (auto [justify, share] : {std::pair{Justify::Left, 0.0f}, {Justify::Center, 0.5f}, {Justify::Right, 1.0f}}) {
        const TextLayoutInfo two = shape("ab\nabcdef", justify);
        EXPECT_FLOAT_EQ(two.size.x, wide.size.x);
        EXPECT_NEAR(two.size.y, 2.0f * one.size.y, 0.01f);
        ASSERT_EQ(two.glyphs.size(), one.glyphs.size() + wide.glyphs.size());
        // Shifts are whole pixels, so glyph bitmaps stay on the pixel grid.
        const float shift = std::round((wide.size.x - one.size.x) * share);
        EXPECT_FLOAT_EQ(two.glyphs[0].position.x, one.glyphs[0].position.x + shift);
        EXPECT_FLOAT_EQ(two.glyphs[0].position.y, one.glyphs[0].position.y);
        // "ab" gives two glyphs, so index 2 is the first glyph of the second line.
        EXPECT_NEAR(two.glyphs[2].position.y - wide.glyphs[0].position.y, one.size.y, 0.01f) << "second line";
    }
    // Empty text has no height at all, not the height of one line.
    EXPECT_EQ(shape("").size, glm::vec2(0.0f));
    EXPECT_NEAR(shape("a\n").size.y, 2.0f * one.size.y, 0.01f) << "a trailing line feed opens a line";
}

TEST_F(TextShaping, RasterisesEachGlyphOnceIntoTheAtlas) {
    const TextLayoutInfo text = shape("lll l");
    ASSERT_EQ(text.glyphs.size(), 4u) << "the space has no bitmap";
    std::set<std::pair<uint32_t, uint32_t>> origins;
    for (const PositionedGlyph& g : text.glyphs) {
        origins.insert({g.atlas_origin.x, g.atlas_origin.y});
    }
    EXPECT_EQ(origins.size(), 1u);
    // Discards the events left by the first layout, so that the check below sees only what the
    // second one causes.
    images.take_events();
    shape("lll");
    EXPECT_TRUE(images.take_events().empty()) << "known glyphs must not touch the atlas";

    // The bitmap is in the page, white with coverage in alpha.
    const PositionedGlyph& g = text.glyphs[0];
    const asset::Image* page = images.get(g.page);
    ASSERT_NE(page, nullptr);
    uint32_t covered = 0;
    for (uint32_t y = 0; y < uint32_t(g.size.y); ++y) {
        for (uint32_t x = 0; x < uint32_t(g.size.x); ++x) {
            const size_t at = ((g.atlas_origin.y + y) * page->width + g.atlas_origin.x + x) * 4;
            // The comparison adds 0 or 1, so this counts the texels that are more than about half
            // covered.
            covered += page->bytes[at + 3] > 128;
            // Colour is white even where coverage is zero; only alpha carries the glyph's shape.
            EXPECT_EQ(page->bytes[at], 255);
        }
    }
    EXPECT_GT(covered, uint32_t(g.size.y)) << "an 'l' covers at least one texel per row";
}

TEST_F(TextShaping, RejectsSizesThatAreNotPositive) {
    // NaN needs its own case because it compares false with everything, so a plain "size <= 0"
    // test would let it through.
    for (float size : {0.0f, -3.0f, NAN, INFINITY}) {
        EXPECT_FALSE(pipeline.layout(*font, 0, "a", size, Justify::Left, images).ok()) << size;
    }
    EXPECT_FALSE(font_from_bytes("not a font at all").ok());
}

TEST(GlyphAtlas, OpensPagesAsTheyFillAndRefusesOversizedBitmaps) {
    asset::Assets<asset::Image> images;
    // Pages are 16x16. Two 10x10 bitmaps fit neither side by side nor one above the other, as 10 +
    // 10 exceeds 16, so the second opens a new page.
    GlyphAtlas atlas(16);
    const std::vector<uint8_t> bitmap(10 * 10, 200);
    auto first = atlas.add(10, 10, bitmap, 10, images);
    auto second = atlas.add(10, 10, bitmap, 10, images);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->page, 0u);
    EXPECT_EQ(second->page, 1u);
    EXPECT_EQ(atlas.page_count(), 2u);
    // 15 is less than the page side, yet it is refused: the clear gap around a glyph counts
    // towards the room it needs.
    EXPECT_FALSE(atlas.add(15, 2, bitmap, 15, images).has_value());
    // A 4x4 bitmap needs 16 bytes and only 3 are given; it must be refused rather than read past
    // the end.
    EXPECT_FALSE(atlas.add(4, 4, std::span(bitmap.data(), 3), 4, images).has_value()) << "short bitmap";
    const asset::Image* page = images.get(atlas.page(0));
    EXPECT_EQ(page->bytes[(first->origin.y * 16 + first->origin.x) * 4 + 3], 200);
    EXPECT_EQ(page->bytes[3], 0) << "the gap around glyphs stays clear";
}

// The text system in an app: node sizes follow the shaped text and the scale, and fonts come
// through the asset server.
class TextNodes : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = std::filesystem::temp_directory_path() / ("bkfr_ui_text_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        std::filesystem::copy_file(std::string(default_font_path), root / "face.ttf",
                                   std::filesystem::copy_options::overwrite_existing);
        // The file exists but is no font, so loading fails when it is parsed and not because it is
        // missing.
        ASSERT_TRUE(write_file_atomic(root / "broken.ttf", "garbage").ok());
        app.add_plugin("engine::asset", asset::asset_plugin({.root = root, .worker_count = 1}));
        app.add_plugin("engine::ui", ui_plugin);
        app.world().spawn(window::Window{}, window::PrimaryWindow{});  // layout's frame of reference
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            app.update_with_delta(1.0 / 60.0);
        }
    }
    void wait_for_loads() {
        // Frames keep running while loads are pending, with a short sleep to give the worker time.
        // The limit of 500 rounds stops a stuck load from hanging the test.
        for (int i = 0; i < 500 && app.world().res<asset::AssetServer>().pending() > 0; ++i) {
            frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Two more frames let the text system pick up the loaded fonts and the layout follow the
        // new sizes.
        frames(2);
    }

    std::filesystem::path root;
    app::App app;
};

TEST_F(TextNodes, NodeTakesTheTextSizeAndFollowsTheUiScale) {
    ecs::World& world = app.world();
    ecs::Entity label = world.spawn(Node{}, Text{"Score 10"}, TextFont{{}, 20.0f});
    frames(1);
    const TextLayoutInfo* info = world.get<TextLayoutInfo>(label);
    ASSERT_NE(info, nullptr);
    ASSERT_NE(world.get<ComputedNode>(label), nullptr);
    EXPECT_GT(info->size.x, 40.0f);
    // Text can measure a fraction of a pixel, while the node takes the rounded size.
    EXPECT_EQ(world.get<ComputedNode>(label)->size(), glm::round(info->size));
    // Copied by value, because the following frames replace the layout that info points to.
    const glm::vec2 before = info->size;

    world.insert_resource(UiScale{2.0f});
    frames(1);
    EXPECT_NEAR(world.get<TextLayoutInfo>(label)->size.x, 2.0f * before.x, 2.0f);
    world.get_mut<Text>(label)->value = "Score 10\nLives 3";
    frames(1);
    EXPECT_NEAR(world.get<TextLayoutInfo>(label)->size.y, 4.0f * before.y, 4.0f);  // line heights are whole pixels
}

TEST_F(TextNodes, LinesBreakBetweenWordsToTheNodeWidthAndKeepLineFeeds) {
    ecs::World& world = app.world();
    const std::string value = "lll lll lll\nl";
    // Laid out once without a width limit, in the same font and size, to give reference positions.
    // Nine letters before the line feed and one after it make 10 glyphs, as spaces add none.
    auto& pipeline = world.res_mut<TextPipeline>();
    Result<TextLayoutInfo> unbroken = pipeline.layout(*pipeline.default_font(), 0, value, 20.0f, Justify::Left,
                                                      world.res_mut<asset::Assets<asset::Image>>());
    ASSERT_TRUE(unbroken.ok()) << unbroken.error();
    ASSERT_EQ(unbroken->glyphs.size(), 10u);
    const float line_height = unbroken->size.y / 2.0f;
    // Room for two words: the third one's ink starts past the second one's end.
    const float width = unbroken->glyphs[6].position.x;
    // As wide as the x position of glyph 6, the first letter of the third word, so that word has
    // to wrap.
    ecs::Entity label = world.spawn(Node{.width = Val::px(width)}, Text{value}, TextFont{{}, 20.0f});
    frames(1);
    const TextLayoutInfo* info = world.get<TextLayoutInfo>(label);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->glyphs.size(), unbroken->glyphs.size()) << "breaking loses no glyph";
    const float top = unbroken->glyphs[0].position.y;
    for (size_t i = 0; i < info->glyphs.size(); ++i) {
        // Glyphs 0 to 5 are the first two words, 6 to 8 the wrapped third word, and 9 the letter
        // after the line feed.
        const float line = i < 6 ? 0.0f : i < 9 ? 1.0f : 2.0f;
        EXPECT_NEAR(info->glyphs[i].position.y, top + line * line_height, 0.01f) << "glyph " << i;
    }
    EXPECT_FLOAT_EQ(info->glyphs[6].position.x, unbroken->glyphs[0].position.x) << "a broken line starts anew";
    EXPECT_LE(info->size.x, width);
    EXPECT_NEAR(world.get<ComputedNode>(label)->size().y, 3.0f * line_height, 1.0f);
}

TEST_F(TextNodes, LoadsFontsThroughTheAssetServerAndSkipsBrokenOnes) {
    ecs::World& world = app.world();
    auto& server = world.res_mut<asset::AssetServer>();
    // load() returns a handle before the font is ready, so the entities can be spawned at once and
    // get their text later.
    ecs::Entity good = world.spawn(Node{}, Text{"hi"}, TextFont{server.load<Font>("face.ttf"), 16.0f});
    ecs::Entity bad = world.spawn(Node{}, Text{"hi"}, TextFont{server.load<Font>("broken.ttf"), 16.0f});
    wait_for_loads();
    ASSERT_NE(world.get<TextLayoutInfo>(good), nullptr);
    EXPECT_GT(world.get<TextLayoutInfo>(good)->size.x, 0.0f);
    // A font that failed to load leaves the text without a layout; the default font does not step
    // in.
    EXPECT_EQ(world.get<TextLayoutInfo>(bad), nullptr);
    // Tells a real failure from a load that was merely still pending when the wait ended.
    EXPECT_EQ(server.load_state(world.get<TextFont>(bad)->font), asset::LoadState::Failed);
}

}  // namespace
}  // namespace engine::ui
