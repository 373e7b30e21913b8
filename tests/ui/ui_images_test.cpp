/*
 * Checks how UI pictures are made ready for drawing: a 65536-entry table remaps the alpha of
 * partly transparent texels, and pictures drawn by distance-field shaders become white coverage
 * masks instead. The shader names and floats on the node definitions decide, by picture name,
 * which of the two happens. The first tests take the table, the parameter lookup and the byte
 * rewrite one at a time. A later one runs the whole system over a spawned screen, where a mark on
 * the stored image keeps the work from being done twice.
 */
#include "src/ui/ui_images.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "engine/app/labels.hpp"
#include "engine/asset/assets.hpp"

namespace brickfire::ngui {
namespace {

using engine::asset::Image;
using engine::asset::ImageFormat;

TEST(AlphaTable, OpaqueAndClearStayAndMidTonesKeepTheirAlpha) {
    // The table is indexed by alpha * 256 + luminance, so 256 * 256 entries. Mid grey at alpha 128
    // drops to 95, while luminances 30 to 64 give back the alpha they were looked up with.
    const AlphaTable table = make_alpha_table();
    ASSERT_EQ(table.size(), 65536u);
    EXPECT_EQ(table[128 * 256 + 128], 95);
    EXPECT_EQ(table[128 * 256 + 255], 78);  // white at half coverage becomes more transparent
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int luminance = 30; luminance <= 64; ++luminance) {
            ASSERT_EQ(table[size_t(alpha) * 256 + size_t(luminance)], alpha) << alpha << " " << luminance;
        }
    }
    EXPECT_EQ(table[0 * 256 + 255], 0);
    EXPECT_EQ(table[255 * 256 + 255], 255);
}

// Without a shader the node gets no material at all and `floats` is dropped.
NodeDef textured(std::string png, std::optional<std::string> shader, std::map<std::string, float> floats = {}) {
    NodeDef node;
    node.texture = TextureDef{};
    node.texture->png = std::move(png);
    if (shader) {
        node.texture->material = MaterialDef{std::move(shader), std::move(floats)};
    }
    return node;
}

TEST(CollectSdfParams, ShaderNamesWithSdfAndTheirFloats) {
    // "SDF" may stand anywhere in the shader name but must be in capitals: "ui/sdf" yields no
    // entry, nor does a texture without a material.
    std::vector<NodeDef> nodes = {textured("a.png", "UI/SDF Font", {{"_Outline", 0.3f}, {"_Smooth", 0.1f}}),
                                  textured("b.png", "UI/SDF"), textured("c.png", "ui/sdf"),
                                  textured("d.png", std::nullopt), textured("a.png", "SDF later", {{"_Smooth", 0.0f}})};
    nodes.push_back(NodeDef{});
    const auto params = collect_sdf_params(nodes);
    ASSERT_EQ(params.size(), 2u);
    // The later node replaces the whole entry and is not merged into it: its missing _Outline
    // gives the default 0.5, not the 0.3 of the first node.
    EXPECT_FLOAT_EQ(params.at("a.png").outline, 0.5f);  // the later node replaces the earlier
    EXPECT_FLOAT_EQ(params.at("a.png").smooth, 0.0f);
    EXPECT_FLOAT_EQ(params.at("b.png").outline, 0.5f);
    EXPECT_FLOAT_EQ(params.at("b.png").smooth, 0.02f);
}

Image rgba(std::vector<uint8_t> bytes) {
    // One row of four-byte texels; the length has to be a multiple of four, as the result of
    // from_bytes is dereferenced at once.
    const auto width = uint32_t(bytes.size() / 4);
    return *Image::from_bytes(width, 1, 1, ImageFormat::Rgba8, true, std::move(bytes));
}

TEST(CorrectUiImage, PartlyTransparentTexelsByTheTableAndDistanceFieldsToCoverage) {
    const AlphaTable table = make_alpha_table();
    Image plain = rgba({255, 255, 255, 128, 10, 20, 30, 0, 10, 20, 30, 255, 128, 128, 128, 128});
    ASSERT_TRUE(correct_ui_image(plain, table, nullptr));
    EXPECT_EQ(plain.bytes, (std::vector<uint8_t>{255, 255, 255, 78, 10, 20, 30, 0, 10, 20, 30, 255, 128, 128, 128,
                                                 table[128 * 256 + 128]}));

    // A hard step at the outline when smoothing is 0; colours become white.
    Image field = rgba({0, 0, 0, 127, 0, 0, 0, 128, 9, 9, 9, 255});
    // With an outline of 0.5, 127/255 = 0.498 falls just outside and 128/255 = 0.502 just inside.
    const SdfParams hard{0.5f, 0.0f};
    ASSERT_TRUE(correct_ui_image(field, table, &hard));
    EXPECT_EQ(field.bytes, (std::vector<uint8_t>{255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255}));

    // A single-channel image has no alpha to look up, so it is refused and its bytes stay as they
    // were.
    Image other = *Image::from_bytes(1, 1, 1, ImageFormat::R8, false, {100});
    EXPECT_FALSE(correct_ui_image(other, table, nullptr));
    EXPECT_EQ(other.bytes, std::vector<uint8_t>{100});
}

TEST(PrepareUiImages, EachPictureOnceAlsoAcrossSystemInstances) {
    engine::app::App app;
    app.init_resource<engine::asset::Assets<Image>>();
    auto& images = app.world().res_mut<engine::asset::Assets<Image>>();
    const ImageHandle page = images.add(rgba({255, 255, 255, 128}));
    const ImageHandle field = images.add(rgba({0, 0, 0, 200}));
    // The png name links the shader on the node to the entry in `textures`; the atlas page has no
    // such node and goes through the table.
    NguiScreen screen = make_screen({textured("field.png", "SDF")});
    screen.atlases.emplace("A", AtlasEntry{AtlasDef{"page.png", {}}, page});
    screen.textures.emplace("field.png", field);
    // A texture with an empty handle must be passed over without stopping the others.
    screen.textures.emplace("missing.png", ImageHandle{});
    app.world().spawn(std::move(screen));
    // Two instances, as two scenes one after the other would have.
    app.add_systems<engine::app::Update>(BKFR_SYSTEM(prepare_ui_images));
    app.add_systems<engine::app::Update>(engine::app::system("prepare_ui_images_again", &prepare_ui_images));
    // Two instances over two frames make four runs. Without the mark the page's alpha would go
    // through the table again, starting from 78.
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    const auto& stored = app.world().res<engine::asset::Assets<Image>>();
    EXPECT_EQ(stored.get(page)->bytes[3], 78);
    EXPECT_EQ(stored.get(field)->bytes, (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_NE(stored.get(page)->program_marks & alpha_corrected_mark, 0u);
}

TEST(GlyphMaterial, UniformHoldsTheRectThenTheColour) {
    GlyphMaterial material{{0.25f, 0.5f, 0.125f, 0.0625f}, {1.0f, 0.5f, 0.0f, 0.75f}, {}};
    const engine::ui::MaterialNode node = glyph_material_node(material);
    EXPECT_EQ(node.shader, glyph_shader);
    // Floats 0 to 3 are the rect and 4 to 7 the colour, so index 1 is the rect's second value and
    // index 7 the alpha.
    float values[8];
    std::memcpy(values, node.uniform.data(), sizeof(values));
    EXPECT_EQ(values[1], 0.5f);
    EXPECT_EQ(values[7], 0.75f);
}

}  // namespace
}  // namespace brickfire::ngui
