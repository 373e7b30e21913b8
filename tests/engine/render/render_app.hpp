/*
 * Gives render tests a common cycle: spawn cameras and objects, run frames, then read pixels back
 * and compare them. The renderer is looked up in the world and may be null until frames have run,
 * so frames() has to come before pixels() or at(x, y), which use it unchecked. Each test also ends
 * with a check that the Vulkan validation layer counted no errors.
 */
#pragma once
// A headless app with the math and render plugins, validation on, and helpers to build small
// scenes and read back what the window-target cameras drew.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/draw_components.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/settings.hpp"

namespace engine::render::testing {

using Rgba = std::array<int, 4>;

class RenderApp : public ::testing::Test {
protected:
    static constexpr uint32_t width = 64;
    static constexpr uint32_t height = 64;

    RenderApp() {
        // Inserted before the plugins, so the settings are already in the world when the render
        // plugin needs them.
        app.insert_resource(RenderSettings{.vsync = true, .validation = true, .headless_size = {width, height}});
        app.add_plugin("engine::math", math::math_plugin);
        app.add_plugin("engine::render", render_plugin);
    }
    void TearDown() override {
        // A test that never got a renderer has no error count to read, so the check is skipped.
        if (Renderer* r = renderer()) {
            EXPECT_EQ(r->gpu().validation().errors.load(), 0u) << "Vulkan validation errors";
        }
    }

    ecs::World& world() { return app.world(); }
    Renderer* renderer() {
        // Null both when the resource is absent and when it holds no renderer.
        const RenderState* state = world().resource<RenderState>();
        return state ? state->renderer.get() : nullptr;
    }
    void frames(int count = 1) {
        for (int i = 0; i < count; ++i) {
            // A fixed step of 1/60 s keeps the simulated time independent of how fast the machine
            // runs.
            app.update_with_delta(1.0 / 60.0);
        }
        // A failed ASSERT returns from this function only; the calling test goes on.
        ASSERT_NE(renderer(), nullptr) << "the renderer did not start";
    }

    // Runs frames until `done()` holds, pausing between them so work off the main thread
    // (PNG writing) can finish; gives up after a generous bound instead of hanging.
    template <typename Done>
    void frames_until(Done done) {
        // The condition is tested before each frame, so none runs if it already holds. The bound
        // is 2000 pauses of 5 ms, at least 10 s, and running out is silent: the caller must check
        // its own result.
        for (int i = 0; i < 2000 && !done(); ++i) {
            frames();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    template <typename T>
    asset::Handle<T> add(T value) {
        return world().res_mut<asset::Assets<T>>().add(std::move(value));
    }
    asset::Handle<asset::StandardMaterial> unlit(glm::vec4 color, asset::AlphaMode mode = asset::AlphaMode::Opaque) {
        asset::StandardMaterial material;
        material.base_color = color;
        // Without lighting the pixel follows from base_color alone, so tests can expect exact
        // values in scenes that have no lights.
        material.unlit = true;
        material.alpha_mode = mode;
        return add(material);
    }
    // A camera at `position` looking at the origin, tone mapping off so values are exact.
    ecs::Entity camera(glm::vec3 position, Camera camera = {}) {
        const math::Transform placed = math::Transform::from_translation(position).looking_at(glm::vec3(0), {0, 1, 0});
        // The global transform is filled from the same placement, so the two agree from the moment
        // of spawning.
        return world().spawn(std::move(camera), PerspectiveProjection{}, Tonemapping::None, placed,
                             math::GlobalTransform::from(placed));
    }
    ecs::Entity object(asset::Handle<asset::Mesh> mesh, asset::Handle<asset::StandardMaterial> material,
                       math::Transform placed = {}) {
        return world().spawn(Mesh3d{std::move(mesh)}, MeshMaterial3d{std::move(material)}, placed,
                             math::GlobalTransform::from(placed));
    }

    std::vector<std::byte> pixels(const RenderTarget& target = RenderTarget::window()) {
        auto read = renderer()->read_target(target);
        EXPECT_TRUE(read.ok()) << (read.ok() ? "" : read.error());
        // A failed read is already recorded as a test failure; the zeroed 64 x 64 x 4 bytes let
        // the caller keep indexing window pixels.
        return read.ok() ? *read : std::vector<std::byte>(size_t{width} * height * 4);
    }
    static Rgba at(const std::vector<std::byte>& pixels, uint32_t row_width, uint32_t x, uint32_t y) {
        // Four bytes per pixel, rows from the top: with a row width of 64, pixel (2, 1) starts at
        // (64 + 2) * 4 = 264. The row width must be that of the target read, which for an image
        // target is not the window's.
        const size_t i = (size_t{y} * row_width + x) * 4;
        return {int(pixels[i]), int(pixels[i + 1]), int(pixels[i + 2]), int(pixels[i + 3])};
    }
    // Reads the whole window back for one pixel; to sample several, keep the result of pixels()
    // and use the overload above.
    Rgba at(uint32_t x, uint32_t y) { return at(pixels(), width, x, y); }

    app::App app;
};

// Channels within `tolerance` of each other (8-bit values).
inline ::testing::AssertionResult near_rgba(const Rgba& actual, const Rgba& expected, int tolerance = 3) {
    for (int c = 0; c < 4; ++c) {
        // The bound is inclusive and alpha counts too: against 188 with tolerance 3, 185 passes
        // and 184 fails.
        if (std::abs(actual[c] - expected[c]) > tolerance) {
            return ::testing::AssertionFailure() << "got (" << actual[0] << ", " << actual[1] << ", " << actual[2]
                                                 << ", " << actual[3] << "), expected (" << expected[0] << ", "
                                                 << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace engine::render::testing
