// The skybox on lavapipe: the cube face a view looks at fills the pixels where no geometry is,
// turned by the skybox's rotation and scaled by its brightness; an image that is no cube is
// refused with a warning and the view keeps its clear colour.

#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/base/log.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/shapes.hpp"
#include "tests/engine/render/render_app.hpp"

namespace engine::render::testing {
namespace {

// One colour per face in cube order +X, -X, +Y, -Y, +Z, -Z.
constexpr std::array<std::array<uint8_t, 3>, 6> face_colours{
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 0, 255}, {0, 255, 255}}};
constexpr uint32_t face = 4;

// The six faces one after another: as a strip of stacked faces or the bytes of a cube asset.
std::vector<uint8_t> face_bytes() {
    std::vector<uint8_t> bytes;
    for (const auto& colour : face_colours) {
        for (uint32_t i = 0; i < face * face; ++i) {
            bytes.insert(bytes.end(), {colour[0], colour[1], colour[2], 255});
        }
    }
    return bytes;
}

asset::Image strip() {
    auto image = asset::Image::from_bytes(face, face * 6, 1, asset::ImageFormat::Rgba8, false, face_bytes());
    return std::move(*image);
}

Rgba opaque(int face_index, float brightness = 1.0f) {
    Rgba out{0, 0, 0, 255};
    for (int c = 0; c < 3; ++c) {
        const float linear = face_colours[face_index][c] / 255.0f * brightness;
        // sRGB encoding of the target.
        const float encoded = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
        out[c] = int(std::lround(encoded * 255.0f));
    }
    return out;
}

class SkyTest : public RenderApp {
protected:
    // A camera at `position` looking at the origin with an exposure that keeps light values.
    ecs::Entity sky_camera(glm::vec3 position, Skybox sky) {
        const ecs::Entity eye = camera(position, Camera{.clear_color = ClearColorConfig::custom({0, 0, 0, 1})});
        world().insert(eye, Exposure{-std::log2(1.2f)});
        world().insert(eye, std::move(sky));
        return eye;
    }
};

struct SkyCase {
    std::string name;
    glm::vec3 camera;    // looking at the origin from here
    float rotation_deg;  // about +Y
    float brightness;
    int face;  // expected cube face
};

class SkyFaces : public SkyTest, public ::testing::WithParamInterface<SkyCase> {};

TEST_P(SkyFaces, FaceLookedAtFillsTheEmptyView) {
    const SkyCase& c = GetParam();
    const glm::quat rotation = glm::angleAxis(glm::radians(c.rotation_deg), glm::vec3(0, 1, 0));
    sky_camera(c.camera, Skybox{add(strip()), c.brightness, rotation});
    frames();
    EXPECT_TRUE(near_rgba(at(width / 2, height / 2), opaque(c.face, c.brightness)));
    EXPECT_TRUE(near_rgba(at(4, 60), opaque(c.face, c.brightness)));
}

INSTANTIATE_TEST_SUITE_P(Views, SkyFaces,
                         ::testing::Values(SkyCase{"LookingDownMinusZ", {0, 0, 5}, 0, 1, 5},
                                           SkyCase{"LookingDownPlusX", {-5, 0, 0}, 0, 1, 0},
                                           SkyCase{"LookingDownPlusZ", {0, 0, -5}, 0, 1, 4},
                                           SkyCase{"TurnedAQuarterShowsPlusX", {0, 0, 5}, 90, 1, 0},
                                           SkyCase{"TurnedHalfShowsPlusZ", {0, 0, 5}, 180, 1, 4},
                                           SkyCase{"HalfBrightness", {0, 0, 5}, 0, 0.5f, 5}),
                         [](const auto& info) { return info.param.name; });

TEST_F(SkyTest, GeometryStaysInFrontOfTheSky) {
    sky_camera({0, 0, 5}, Skybox{add(strip())});
    object(add(rectangle(1, 1)), unlit({1, 1, 1, 1}));
    frames();
    EXPECT_TRUE(near_rgba(at(width / 2, height / 2), {255, 255, 255, 255}));
    EXPECT_TRUE(near_rgba(at(3, 3), opaque(5)));
}

TEST_F(SkyTest, CubeAssetShowsLikeAStrip) {
    auto cube = asset::Image::cube_from_bytes(face, asset::ImageFormat::Rgba8, false, face_bytes());
    ASSERT_TRUE(cube.ok());
    sky_camera({-5, 0, 0}, Skybox{add(std::move(*cube))});
    frames();
    EXPECT_TRUE(near_rgba(at(3, 3), opaque(0)));
}

TEST_F(SkyTest, AStripThatIsNoCubeIsRefusedWithOneWarning) {
    log::Capture capture;
    auto wide = asset::Image::from_bytes(8, 24, 1, asset::ImageFormat::Rgba8, false, std::vector<uint8_t>(8 * 24 * 4));
    const auto image = add(std::move(*wide));
    sky_camera({0, 0, 5}, Skybox{image});
    frames(3);
    EXPECT_TRUE(near_rgba(at(3, 3), {0, 0, 0, 255}));
    size_t warnings = 0;
    for (const auto& record : capture.records()) {
        warnings += record.level == log::Level::warn && record.text.find("image " + std::to_string(image.id()) +
                                                                         " not sampled as a cube") != std::string::npos;
    }
    EXPECT_EQ(warnings, 1u);
    EXPECT_TRUE(capture.contains(log::Level::warn, "not square"));
}

}  // namespace
}  // namespace engine::render::testing
