/*
 * Checks how raw bytes become flat, volume or cube images, and when a vertical strip of six
 * squares may turn into a cube in place. Most cases rest on one rule: the byte count must equal
 * width x height x depth x layers x texel size. A mismatch comes back as a failed Result or as
 * false, not as an image.
 */
#include "engine/asset/image.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace engine::asset {
namespace {

// Values wrap after 255, so byte 256 is 0 again. Unlike a constant fill, the pattern shows bytes
// that were moved or swapped.
std::vector<uint8_t> counting_bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    return bytes;
}

TEST(ImageVolume, ProbeGridOfHalfFloatsKeepsItsBytesAndIsThreeDimensional) {
    // 2x1x1 probes: width nx, height 2*ny, depth 3*nz, eight bytes per RGBA16F texel.
    const size_t size = 2 * 2 * 3 * 8;
    Result<Image> image = Image::from_bytes(2, 2, 3, ImageFormat::Rgba16F, false, counting_bytes(size));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->dimension, ImageDimension::D3);
    EXPECT_EQ(image->depth, 3u);
    EXPECT_EQ(image->bytes, counting_bytes(size));
    EXPECT_FALSE(image->srgb);

    Result<Image> flat = Image::from_bytes(2, 2, 1, ImageFormat::Rgba8, true, counting_bytes(16));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->dimension, ImageDimension::D2);
}

TEST(ImageVolume, RefusesSizesThatDoNotMatch) {
    // One byte short: 95 where 2 * 2 * 3 * 8 = 96 are needed.
    EXPECT_FALSE(Image::from_bytes(2, 2, 3, ImageFormat::Rgba16F, false, counting_bytes(2 * 2 * 3 * 8 - 1)));
    // A zero extent makes the needed size 0, which the empty buffer would match, so it has to be
    // refused on its own account.
    EXPECT_FALSE(Image::from_bytes(2, 2, 0, ImageFormat::Rgba16F, false, {}));
    EXPECT_FALSE(Image::cube_from_bytes(0, ImageFormat::Rgba8, true, {}));
    // Five faces hold 320 bytes; a cube of this side needs 4 * 4 * 4 * 6 = 384, the number the
    // error must mention.
    Result<Image> short_cube = Image::cube_from_bytes(4, ImageFormat::Rgba8, true, counting_bytes(4 * 4 * 4 * 5));
    ASSERT_FALSE(short_cube);
    EXPECT_NE(short_cube.error().find("384"), std::string::npos) << short_cube.error();
}

TEST(ImageCube, FromBytesHoldsSixFaces) {
    Result<Image> cube = Image::cube_from_bytes(4, ImageFormat::Rgba32F, false, counting_bytes(4 * 4 * 16 * 6));
    ASSERT_TRUE(cube) << cube.error();
    EXPECT_EQ(cube->dimension, ImageDimension::Cube);
    EXPECT_EQ(cube->layer_count(), 6u);
    EXPECT_EQ(cube->width, 4u);
    EXPECT_EQ(cube->height, 4u);
    EXPECT_EQ(cube->expected_size(), cube->bytes.size());
}

TEST(ImageCube, StackedStripBecomesCubeWithTheSameBytes) {
    // 18 is six times 3, so the rows already lie face after face and the bytes can stay where they
    // are.
    Image strip = Image::from_bytes(3, 18, 1, ImageFormat::Rgba8, true, counting_bytes(3 * 18 * 4)).value();
    ASSERT_TRUE(strip.reinterpret_stacked_as_cube());
    EXPECT_EQ(strip.dimension, ImageDimension::Cube);
    EXPECT_EQ(strip.width, 3u);
    EXPECT_EQ(strip.height, 3u);
    EXPECT_EQ(strip.bytes, counting_bytes(3 * 18 * 4));
    EXPECT_EQ(strip.expected_size(), strip.bytes.size());
    EXPECT_FALSE(strip.reinterpret_stacked_as_cube()) << "a cube is not a strip any more";
}

struct NotAStrip {
    const char* what;
    uint32_t width, height, depth;
};

class ImageCubeRefusal : public ::testing::TestWithParam<NotAStrip> {};

TEST_P(ImageCubeRefusal, LeavesTheImageAsItWas) {
    const NotAStrip& c = GetParam();
    // R8 takes one byte per texel, so the byte count is simply the product of the sides.
    Image image = Image::from_bytes(c.width, c.height, c.depth, ImageFormat::R8, false,
                                    counting_bytes(size_t{c.width} * c.height * c.depth))
                      .value();
    const Image before = image;
    EXPECT_FALSE(image.reinterpret_stacked_as_cube());
    EXPECT_EQ(image.width, before.width);
    EXPECT_EQ(image.height, before.height);
    EXPECT_EQ(image.dimension, before.dimension);
}

// The volume's height is six times its width, so only its depth of 2 rules it out. Side by side
// has six squares too, but their rows are interleaved in memory.
INSTANTIATE_TEST_SUITE_P(Shapes, ImageCubeRefusal,
                         ::testing::Values(NotAStrip{"square", 4, 4, 1}, NotAStrip{"five faces", 4, 20, 1},
                                           NotAStrip{"seven faces", 4, 28, 1}, NotAStrip{"side by side", 24, 4, 1},
                                           NotAStrip{"volume", 2, 12, 2}),
                         [](const auto& info) {
                             // Spaces are not allowed in a GoogleTest name, so they become
                             // underscores.
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(ImageCube, StripWithMissingBytesIsRefused) {
    Image strip;
    strip.width = 2;
    strip.height = 12;
    // The shape is right for a cube, but one four-byte texel is missing: 92 bytes instead of 96.
    // The fields are set by hand because from_bytes refuses such a size.
    strip.bytes.resize(2 * 12 * 4 - 4);
    EXPECT_FALSE(strip.reinterpret_stacked_as_cube());
    EXPECT_EQ(strip.dimension, ImageDimension::D2);
}

}  // namespace
}  // namespace engine::asset
