// How image assets become sampled GPU images: which shapes each asset can take (flat picture,
// cube, volume), checked against the device's limits, and refusals on a real device that warn
// once and hand Vulkan nothing invalid.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/base/log.hpp"
#include "engine/render/gpu/texture_cache.hpp"
#include "tests/engine/render/render_app.hpp"

namespace engine::render::testing {
namespace {

using asset::ImageDimension;

// The bytes are sized last because expected_size() reads the fields set above. They therefore
// agree with the declared shape and are all zero. A test that wants a mismatch changes the image
// afterwards.
asset::Image image_of(uint32_t width, uint32_t height, uint32_t depth, ImageDimension dimension,
                      asset::ImageFormat format = asset::ImageFormat::Rgba8) {
    asset::Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.dimension = dimension;
    image.format = format;
    image.bytes.resize(image.expected_size());
    return image;
}

// The cube and volume limits differ, so the number in a refusal shows which one was applied: 512
// for cube faces, 64 for volumes. Limits not set here stay zero.
VkPhysicalDeviceLimits small_limits() {
    VkPhysicalDeviceLimits limits{};
    limits.maxImageDimension2D = 4096;
    limits.maxImageDimensionCube = 512;
    limits.maxImageDimension3D = 64;
    return limits;
}

struct ShapeCase {
    std::string name;
    asset::Image image;
    TextureShape shape;
    std::optional<glm::uvec4> expected;  // width, height, layers, slices; none: refused
    std::string reason;                  // part of the refusal
};

class SampledShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(SampledShape, LayoutOrRefusal) {
    const ShapeCase& c = GetParam();
    auto desc = sampled_image_desc(c.image, c.shape, small_limits());
    // A refused case ends here. Just a part of the message is compared, so its wording may grow as
    // long as the reason stays in it.
    if (!c.expected) {
        ASSERT_FALSE(desc.ok());
        EXPECT_NE(desc.error().find(c.reason), std::string::npos) << desc.error();
        return;
    }
    ASSERT_TRUE(desc.ok()) << desc.error();
    EXPECT_EQ(glm::uvec4(desc->width, desc->height, desc->layers, desc->slices), *c.expected);
    // The flag has to follow the shape asked for, so flat pictures and volumes are checked for
    // leaving it off too.
    EXPECT_EQ(desc->cube, c.shape == TextureShape::Cube);
}

std::vector<ShapeCase> shape_cases() {
    using S = TextureShape;
    using D = ImageDimension;
    // A 4 x 4 picture is valid in every other way, so with one byte missing the byte count is the
    // only ground for refusing it.
    asset::Image short_bytes = image_of(4, 4, 1, D::D2);
    short_bytes.bytes.pop_back();
    // A strip stacks six faces, so its height is divided by six: 1536 / 6 = 256 matches the width
    // of 256, while 48 / 6 = 8 is too low for a width of 16 and too high for a width of 4. A strip
    // of 0 x 0 would pass both the division and the square test, so it needs its own refusal. The
    // 1024 x 6144 strip must be measured by its 1024-wide faces against the cube limit. Slices are
    // 0 for all but volumes.
    return {
        {"StripOf256Faces", image_of(256, 1536, 1, D::D2), S::Cube, glm::uvec4(256, 256, 6, 0), ""},
        {"StripOfOnePixelFaces", image_of(1, 6, 1, D::D2), S::Cube, glm::uvec4(1, 1, 6, 0), ""},
        {"StripNotAMultipleOfSix", image_of(256, 1000, 1, D::D2), S::Cube, std::nullopt, "not a multiple of 6"},
        {"StripOfWideFaces", image_of(16, 48, 1, D::D2), S::Cube, std::nullopt, "not square"},
        {"StripOfTallFaces", image_of(4, 48, 1, D::D2), S::Cube, std::nullopt, "not square"},
        {"EmptyStrip", image_of(0, 0, 1, D::D2), S::Cube, std::nullopt, "empty"},
        {"StripBeyondTheCubeLimit", image_of(1024, 6144, 1, D::D2), S::Cube, std::nullopt, "limit of 512"},
        {"CubeAsset", image_of(8, 8, 1, D::Cube), S::Cube, glm::uvec4(8, 8, 6, 0), ""},
        {"CubeAssetOfWideFaces", image_of(8, 4, 1, D::Cube), S::Cube, std::nullopt, "not square"},
        {"VolumeIsNoCube", image_of(6, 6, 6, D::D3), S::Cube, std::nullopt, "no cube"},
        {"Volume", image_of(3, 4, 9, D::D3, asset::ImageFormat::Rgba16F), S::Volume, glm::uvec4(3, 4, 1, 9), ""},
        {"VolumeWithAZeroSide", image_of(3, 0, 9, D::D3), S::Volume, std::nullopt, "zero side"},
        {"VolumeBeyondTheLimit", image_of(3, 4, 65, D::D3), S::Volume, std::nullopt, "limit of 64"},
        {"FlatPictureIsNoVolume", image_of(3, 4, 1, D::D2), S::Volume, std::nullopt, "not a 3D image"},
        {"FlatPicture", image_of(5, 7, 1, D::D2), S::Flat, glm::uvec4(5, 7, 1, 0), ""},
        {"CubeIsNoFlatPicture", image_of(8, 8, 1, D::Cube), S::Flat, std::nullopt, "not a flat picture"},
        {"BytesThatDoNotMatch", short_bytes, S::Flat, std::nullopt, "bytes"},
    };
}

// The case name becomes the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Images, SampledShape, ::testing::ValuesIn(shape_cases()),
                         [](const auto& info) { return info.param.name; });

// Refusals on the device: each image warns once however often it is asked for, and the
// frame still draws without a Vulkan complaint.
class TextureRefusal : public RenderApp {
protected:
    // A fatal failure here keeps the test body from running, so cache() can rely on the pointer
    // being set.
    void SetUp() override {
        frames();
        auto made = TextureCache::create(renderer()->gpu());
        ASSERT_TRUE(made.ok()) << made.error();
        cache_ = std::move(*made);
    }
    TextureCache& cache() { return *cache_; }
    const asset::Assets<asset::Image>* images() { return world().resource<asset::Assets<asset::Image>>(); }
    // Counts matching records, because capture.contains() could not tell one warning from three.
    size_t warnings_naming(const log::Capture& capture, const std::string& needle) {
        size_t count = 0;
        for (const auto& record : capture.records()) {
            count += record.level == log::Level::warn && record.text.find(needle) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    // Belongs to the derived class, so it is destroyed before the members of RenderApp.
    std::unique_ptr<TextureCache> cache_;
};

TEST_F(TextureRefusal, VolumesBeyondTheDeviceOrEmptyWarnOnce) {
    // One slice more than this device allows, whatever its limit is. A base of 1 x 1 keeps the
    // pixel data small.
    const uint32_t too_deep = renderer()->gpu().properties().limits.maxImageDimension3D + 1;
    const auto deep = add(image_of(1, 1, too_deep, ImageDimension::D3, asset::ImageFormat::Rgba16F));
    // Built with real sides first, then emptied. Clearing the bytes along with the width keeps the
    // two in step, so the zero side is what gets refused and not a wrong byte count.
    asset::Image hollow = image_of(2, 2, 3, ImageDimension::D3);
    hollow.width = 0;
    hollow.bytes.clear();
    const auto empty = add(hollow);
    log::Capture capture;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(cache().find(deep, images(), TextureShape::Volume));
        EXPECT_FALSE(cache().find(empty, images(), TextureShape::Volume));
    }
    // The id in the searched text keeps the warnings of the two images apart: each must show up
    // once after three lookups.
    EXPECT_EQ(warnings_naming(capture, "image " + std::to_string(deep.id()) + " not sampled as a volume"), 1u);
    EXPECT_EQ(warnings_naming(capture, "image " + std::to_string(empty.id()) + " not sampled as a volume"), 1u);
    EXPECT_TRUE(capture.contains(log::Level::warn, "beyond the device's limit"));
    EXPECT_TRUE(capture.contains(log::Level::warn, "zero side"));
}

TEST_F(TextureRefusal, OneAssetInEachShapeItCanTake) {
    // 24 / 6 = 4 equals the width, so the same picture is valid both flat and as a strip of cube
    // faces. The cache must then keep a separate view for each shape, not hand back the first one
    // made.
    const auto strip = add(image_of(4, 24, 1, ImageDimension::D2));
    const auto flat = cache().find(strip, images(), TextureShape::Flat);
    const auto cube = cache().find(strip, images(), TextureShape::Cube);
    ASSERT_TRUE(flat && cube);
    EXPECT_NE(flat->view, cube->view);
    EXPECT_FALSE(cache().find(strip, images(), TextureShape::Volume));
}

}  // namespace
}  // namespace engine::render::testing
