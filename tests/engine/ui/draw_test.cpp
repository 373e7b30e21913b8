/*
 * Checks the step from laid-out nodes to quads. A table of cases cuts a picture with image_pieces
 * for stretching, slicing and tiling; the gradient test resolves colour stops into positions,
 * samples between them and sizes a radial shape; the extraction test fills a world by hand and
 * reads the quads and batches that extract_ui puts into a UiDrawList. No layout pass runs:
 * rectangles, glyphs and the stack are literals, so the expected values follow from the numbers in
 * each test.
 */
#include "engine/ui/draw_list.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/asset/assets.hpp"
#include "engine/math/visibility.hpp"
#include "engine/ui/gradient.hpp"
#include "engine/ui/image_pieces.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text.hpp"

namespace engine::ui {
namespace {

// `dest` is in pixels of the node, `src_min` and `src_max` in pixels of the picture. A flip shows
// as swapped source corners: on a flipped axis `src_min` is the larger one, while `dest` keeps its
// normal order.
struct Piece {
    Rect dest;
    glm::vec2 src_min, src_max;
};

struct PiecesCase {
    std::string name;
    ImageNode image;
    glm::vec2 node;
    size_t count;
    std::vector<std::pair<size_t, Piece>> checked;  // piece index and what it must be
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// a dump of the struct's bytes.
void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

ImageNode with_mode(NodeImageMode mode, bool flip_x = false, bool flip_y = false) {
    ImageNode image;
    image.image_mode = mode;
    image.flip_x = flip_x;
    image.flip_y = flip_y;
    return image;
}

// The sides come first here so that a case can set them alone, but TextureSlicer takes the centre
// mode before the sides; swapping the two would still compile, as both have the same type.
TextureSlicer border8(SliceScaleMode sides = {}, SliceScaleMode center = {}) {
    return TextureSlicer{{8, 8, 8, 8}, center, sides, 1.0f};
}

class ImagePiecesTable : public ::testing::TestWithParam<PiecesCase> {};

// Every case draws a 32x32 picture (16x16 for tiling) into a node.
TEST_P(ImagePiecesTable, CutsThePicture) {
    const PiecesCase& c = GetParam();
    const glm::vec2 picture = c.image.image_mode.kind == NodeImageMode::Kind::Tiled ? glm::vec2(16) : glm::vec2(32);
    const std::vector<ImagePiece> pieces = image_pieces(c.image, picture, c.node, 1.0f);
    // Must be fatal: the loop below indexes `pieces`, which a wrong count could leave too short.
    ASSERT_EQ(pieces.size(), c.count);
    for (const auto& [index, want] : c.checked) {
        EXPECT_EQ(pieces[index].dest, want.dest) << "piece " << index;
        EXPECT_EQ(pieces[index].src_min, want.src_min) << "piece " << index;
        EXPECT_EQ(pieces[index].src_max, want.src_max) << "piece " << index;
    }
}

// Slices come out row by row, so of nine pieces 0 is the top-left corner, 4 the centre and 8 the
// bottom-right corner. In the 10x10 node two 8 px corners do not fit, so they shrink by 10/16 to 5
// px and the middle slices, left without room, are dropped. With a tiling scale of 2 a 16 px tile
// covers 32 px, which gives 64 / 32 = 2 pieces; the axis that is not tiled is stretched from 16 to
// 10 px.
INSTANTIATE_TEST_SUITE_P(
    Ui, ImagePiecesTable,
    ::testing::Values(
        PiecesCase{
            "stretch_flipped_x", with_mode({}, true), {100, 50}, 1, {{0, {{{0, 0}, {100, 50}}, {32, 0}, {0, 32}}}}},
        PiecesCase{"atlas_rect_flipped_y",
                   [] {
                       ImageNode i = with_mode({}, false, true);
                       // The picture is first cut to this rect and then flipped inside it: the
                       // source y runs from 12 to 4, not over the full 32 px.
                       i.rect = Rect{{8, 4}, {24, 12}};
                       return i;
                   }(),
                   {10, 10},
                   1,
                   {{0, {{{0, 0}, {10, 10}}, {8, 12}, {24, 4}}}}},
        PiecesCase{"sliced_corners_keep_size",
                   with_mode(NodeImageMode::sliced(border8())),
                   {100, 60},
                   9,
                   {{0, {{{0, 0}, {8, 8}}, {0, 0}, {8, 8}}},
                    {4, {{{8, 8}, {92, 52}}, {8, 8}, {24, 24}}},
                    {8, {{{92, 52}, {100, 60}}, {24, 24}, {32, 32}}}}},
        PiecesCase{"sliced_corners_shrink_in_a_small_node",
                   with_mode(NodeImageMode::sliced(border8())),
                   {10, 10},
                   4,
                   {{0, {{{0, 0}, {5, 5}}, {0, 0}, {8, 8}}}, {3, {{{5, 5}, {10, 10}}, {24, 24}, {32, 32}}}}},
        PiecesCase{"sliced_tiled_sides_crop_the_last_tile",
                   // Top and bottom sides: 84 px long, 16 px tiles: 5 whole and one of 4 px showing 1/4 of
                   // the slice; the 16 px high left and right sides are one tile each.
                   with_mode(NodeImageMode::sliced(border8(SliceScaleMode::tile(1.0f)))),
                   {100, 32},
                   4 + 6 + 6 + 1 + 1 + 1,
                   {{1, {{{8, 0}, {24, 8}}, {8, 0}, {24, 8}}}, {6, {{{88, 0}, {92, 8}}, {8, 0}, {12, 8}}}}},
        PiecesCase{"tiled_flipped_y_starts_at_the_bottom",
                   with_mode(NodeImageMode::tiled(ImageTiling{true, true, 1.0f}), false, true),
                   {40, 16},
                   3,
                   {{0, {{{0, 0}, {16, 16}}, {0, 16}, {16, 0}}}, {2, {{{32, 0}, {40, 16}}, {0, 16}, {8, 0}}}}},
        PiecesCase{"tiled_x_only_with_scale",
                   with_mode(NodeImageMode::tiled(ImageTiling{true, false, 2.0f})),
                   {64, 10},
                   2,
                   {{1, {{{32, 0}, {64, 10}}, {0, 0}, {16, 16}}}}},
        // Tiles of 0.016 px would make 2,500 quads on this row alone: tiles grow to keep 256.
        PiecesCase{"tiny_tiles_are_capped",
                   with_mode(NodeImageMode::tiled(ImageTiling{true, false, 0.001f})),
                   {40, 10},
                   256,
                   {}}),
    [](const auto& info) { return info.param.name; });

TEST(RadialGradient, ResolvesStopsAndSamplesWithHints) {
    const std::vector<ColorStop> stops = {
        {glm::vec4(1, 0, 0, 1), Val::automatic()},
        {glm::vec4(0, 1, 0, 1), Val::automatic()},
        {glm::vec4(0, 0, 1, 1), Val::px(80), 0.25f},
        {glm::vec4(1, 1, 1, 1), Val::percent(50)},  // before the previous stop: moved up to it
        {glm::vec4(0, 0, 0, 1), Val::automatic()},
    };
    // On a 100 px line the 80 px stop sits at 0.8. The automatic ends take 0 and 1, and the
    // automatic stop between 0 and 0.8 goes half way, to 0.4.
    const std::vector<ResolvedStop> r = resolve_stops(stops, 100.0f, 1.0f);
    ASSERT_EQ(r.size(), 5u);
    const float expected[] = {0.0f, 0.4f, 0.8f, 0.8f, 1.0f};
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_NEAR(r[i].position, expected[i], 1e-6f) << i;
    }
    // Outside the stops the nearest end colour holds: the first one here, the last one at 2.0
    // below.
    EXPECT_EQ(sample_gradient(r, -1.0f), glm::vec4(1, 0, 0, 1));
    EXPECT_NEAR(sample_gradient(r, 0.2f).g, 0.5f, 1e-6f);
    // With a hint of 0.25 the colour is half way a quarter of the way along.
    const glm::vec4 hinted = sample_gradient({{glm::vec4(0), 0.0f, 0.25f}, {glm::vec4(1), 1.0f}}, 0.25f);
    EXPECT_NEAR(hinted.r, 0.5f, 1e-5f);
    EXPECT_EQ(sample_gradient(r, 2.0f), glm::vec4(0, 0, 0, 1));

    const GradientShape shape = gradient_shape(RadialGradient{Val::percent(25), Val::px(25), {}}, {100, 50}, 1.0f);
    EXPECT_EQ(shape.center, glm::vec2(25, 25));
    // The centre is (25, 25), so the corners on the right are 75 px across and 25 px up or down
    // from it: a radius of about 79.06.
    EXPECT_NEAR(shape.radius, std::sqrt(75.0f * 75.0f + 25.0f * 25.0f), 1e-4f) << "farthest corner";
}

// Extraction in stack order with batching by texture.
TEST(UiExtract, EmitsLayersInOrderAndMergesQuadsThatShareATexture) {
    ecs::World world;
    auto& images = world.insert_resource(asset::Assets<asset::Image>{});
    asset::Image picture;
    picture.width = 4;
    picture.height = 4;
    picture.bytes.assign(64, 255);
    const asset::Handle<asset::Image> handle = images.add(std::move(picture));
    const asset::Handle<asset::Image> page = images.add(asset::Image{});

    ComputedNode computed;
    computed.rect = Rect{{10, 20}, {50, 40}};
    computed.clip = Rect{{0, 0}, {30, 30}};
    TextLayoutInfo text;
    text.atlas_page_size = 64;
    text.glyphs = {{{1, 2}, {4, 6}, page.as_weak(), {8, 16}}, {{6, 2}, {4, 6}, page.as_weak(), {0, 0}}};
    ecs::Entity shown = world.spawn(Node{}, computed, BackgroundColor{{1, 1, 1, 0.5f}}, ImageNode{handle},
                                    std::move(text), TextShadow{{2, 3}, {0, 0, 0, 1}});
    ecs::Entity hidden = world.spawn(Node{}, computed, BackgroundColor{{1, 0, 0, 1}}, math::InheritedVisibility{false});
    world.insert_resource(UiStack{{shown, hidden}});

    UiDrawList list;
    extract_ui(world, list);
    // Background, image, two shadow glyphs and two text glyphs; the hidden node is in the stack
    // but adds nothing.
    ASSERT_EQ(list.quads.size(), 1u + 1u + 2u + 2u);
    ASSERT_EQ(list.batches.size(), 3u);
    EXPECT_EQ(list.batches[0].texture, 0u);
    EXPECT_EQ(list.batches[1].texture, handle.id());
    EXPECT_EQ(list.batches[2].texture, page.id());
    EXPECT_EQ(list.batches[2].count, 4u) << "shadow and text share the atlas page";
    EXPECT_EQ(list.quads[0].color, glm::vec4(1, 1, 1, 0.5f));
    EXPECT_EQ(list.quads[0].clip, glm::vec4(0, 0, 30, 30));
    EXPECT_EQ(list.quads[2].rect, glm::vec4(10 + 1 + 2, 20 + 2 + 3, 10 + 5 + 2, 20 + 8 + 3)) << "shadow first";
    EXPECT_EQ(list.quads[2].color, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(list.quads[4].rect, glm::vec4(11, 22, 15, 28));
    // The glyph's place in the atlas and that place plus its size, (8, 16) to (12, 22), divided by
    // the 64 px page.
    EXPECT_EQ(list.quads[4].uv, glm::vec4(8 / 64.0f, 16 / 64.0f, 12 / 64.0f, 22 / 64.0f));
    EXPECT_NEAR(srgb_to_linear(glm::vec4(0.5f)).r, 0.21404f, 1e-4f);
}

}  // namespace
}  // namespace engine::ui
