#include "tools/blockthaw/image.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tests/tools/blockthaw/block_writer.hpp"

namespace blockthaw {
namespace {

// The pixel (x, y) of an image, found the slow way: which block holds it, that block's halves.
float expected_value(const std::vector<std::uint8_t>& blocks, std::uint64_t width, std::uint64_t x, std::uint64_t y,
                     int channel, Signedness signedness) {
    const std::uint64_t tiles_wide = (width + 3) / 4;
    const std::uint64_t k = (y / 4) * tiles_wide + x / 4;
    if (16 * k + 15 >= blocks.size()) return 0.0f;
    const BlockHalves halves = decode_block_halves(blocks.data() + 16 * k, signedness);
    return test::half_to_float(halves[3 * (4 * (y % 4) + x % 4) + channel]);
}

struct WalkCase {
    std::uint64_t width;
    std::uint64_t height;
    std::size_t input_bytes;
};

class ImageWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(ImageWalk, EveryPixelComesFromItsTileAndNothingSpills) {
    const WalkCase c = GetParam();
    std::mt19937 random(3);
    std::vector<std::uint8_t> blocks(c.input_bytes);
    for (auto& b : blocks) b = static_cast<std::uint8_t>(random());
    for (const Signedness s : {Signedness::unsigned_half, Signedness::signed_half}) {
        const auto bytes = image_bytes(c.width, c.height);
        ASSERT_TRUE(bytes);
        ASSERT_EQ(bytes->output, c.width * c.height * 12);
        // A guard of floats after the image must stay untouched.
        std::vector<float> image(c.width * c.height * 3 + 8, 0.0f);
        std::fill(image.end() - 8, image.end(), -5.0f);
        decode_image(blocks, c.width, c.height, s, image.data());
        for (std::uint64_t y = 0; y < c.height; ++y) {
            for (std::uint64_t x = 0; x < c.width; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    const float got = image[(y * c.width + x) * 3 + ch];
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got),
                              std::bit_cast<std::uint32_t>(expected_value(blocks, c.width, x, y, ch, s)))
                        << "pixel " << x << "," << y << " channel " << ch;
                }
            }
        }
        for (std::size_t i = image.size() - 8; i < image.size(); ++i) ASSERT_EQ(image[i], -5.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageWalk,
                         ::testing::Values(WalkCase{8, 8, 4 * 16},        // whole tiles
                                           WalkCase{9, 6, 6 * 16},        // cut on the right and at the bottom
                                           WalkCase{13, 11, 7 * 16 + 9},  // blocks run out in the second tile row
                                           WalkCase{3, 2, 3 * 16},        // a single cut tile; extra bytes ignored
                                           WalkCase{12, 5, 0}),           // no input at all
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
                                    std::to_string(info.param.input_bytes) + "bytes";
                         });

TEST(ImageBytes, RefusesSizesThatDoNotFitAnObject) {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(image_bytes(0, max)->output, 0u);
    EXPECT_EQ(image_bytes(max, 0)->padded, 0u);
    EXPECT_EQ(image_bytes(5, 3)->padded, 2u * 1 * 16 * 12);
    EXPECT_EQ(image_bytes(5, 3)->output, 180u);
    EXPECT_FALSE(image_bytes(max, 1));                                          // the tile count times 192 overflows
    EXPECT_FALSE(image_bytes(std::uint64_t{1} << 32, std::uint64_t{1} << 32));  // the pixel count overflows
    EXPECT_FALSE(image_bytes(std::uint64_t{1} << 30, std::uint64_t{1} << 30));  // fits 64 bits, not an object
}

}  // namespace
}  // namespace blockthaw
