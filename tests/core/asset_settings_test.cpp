// The shared loader settings, applied by real loads of the sample data through the asset server.

#include "src/core/asset_settings.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/asset_server.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/gltf.hpp"
#include "engine/scene/scene_plugin.hpp"

namespace brickfire::asset_settings {
namespace {

using engine::asset::AddressMode;
using engine::asset::AssetServer;
using engine::asset::FilterMode;
using engine::asset::Handle;
using engine::asset::Image;
using engine::asset::LoadState;
using engine::scene::Gltf;

// Each test gets its own App with the asset and scene plugins, so no test sees assets loaded by
// another.
class SettingsLoads : public ::testing::Test {
protected:
    SettingsLoads() {
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = 2}));
        app.add_plugin("engine::scene", engine::scene::scene_plugin);
    }

    AssetServer& server() { return app.world().res_mut<AssetServer>(); }
    // Drives the App until the asset behind the handle has left the Loading state, then looks it
    // up in the Assets<T> resource. The result refers to the stored asset and is no copy.
    template <typename T>
    const T& loaded(const Handle<T>& handle) {
        // Bounds the wait: 500 rounds with a 5 ms sleep make at least 2.5 s before giving up. A
        // failed load also ends the loop, as its state is no longer Loading.
        for (int i = 0; i < 500 && server().load_state(handle) == LoadState::Loading; ++i) {
            app.update_with_delta(1.0 / 60.0);
            // Loading happens on the two worker threads, so the pause gives them time instead of
            // spinning through the rounds.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        app.update_with_delta(1.0 / 60.0);
        const T* asset = app.world().res<engine::asset::Assets<T>>().get(handle);
        EXPECT_NE(asset, nullptr);
        return *asset;
    }

    engine::app::App app;
};

TEST_F(SettingsLoads, UnsmoothedPictureCarriesTheExplicitSampler) {
    const Handle<Image> plain_handle = server().load<Image>("maps/arena/ground.png");
    // Same path as the plain load but with a settings function. The two handles must lead to
    // separate images, otherwise one of the sampler checks below would fail.
    const Handle<Image> sharp_handle = server().load<Image>("maps/arena/ground.png", &unsmoothed_image_settings);
    const Image& plain = loaded(plain_handle);
    EXPECT_FALSE(plain.sampler.has_value()) << "the default load keeps the renderer's sampler";
    const Image& sharp = loaded(sharp_handle);
    // An assertion, not an expectation, because the next line dereferences the optional.
    ASSERT_TRUE(sharp.sampler.has_value());
    const engine::asset::SamplerDescriptor& sampler = *sharp.sampler;
    EXPECT_FALSE(sampler.label.has_value());
    for (AddressMode mode : {sampler.address_mode_u, sampler.address_mode_v, sampler.address_mode_w}) {
        EXPECT_EQ(mode, AddressMode::ClampToEdge);
    }
    for (FilterMode filter : {sampler.mag_filter, sampler.min_filter, sampler.mipmap_filter}) {
        EXPECT_EQ(filter, FilterMode::Nearest);
    }
    EXPECT_EQ(sampler.lod_min_clamp, 0.0f);
    EXPECT_EQ(sampler.lod_max_clamp, 32.0f);
    EXPECT_EQ(sampler.anisotropy_clamp, 1);
    EXPECT_FALSE(sampler.compare.has_value());
    EXPECT_FALSE(sampler.border_color.has_value());
    EXPECT_EQ(sharp.bytes, plain.bytes) << "only the sampler differs";
}

// Calls the settings function directly, without a load. Every sampler field set here differs from
// what the function should leave behind, so a function that merged into the old sampler instead of
// replacing it would fail the comparison with a default descriptor.
TEST_F(SettingsLoads, EarlierSamplerAndLabelAreReplaced) {
    engine::asset::ImageLoaderSettings settings;
    engine::asset::SamplerDescriptor smooth;
    smooth.label = "smooth";
    smooth.address_mode_u = AddressMode::Repeat;
    smooth.mag_filter = FilterMode::Linear;
    smooth.anisotropy_clamp = 16;
    settings.sampler = smooth;
    settings.srgb = false;
    unsmoothed_image_settings(settings);
    EXPECT_EQ(settings.sampler, engine::asset::SamplerDescriptor{});
    EXPECT_FALSE(settings.srgb) << "settings other than the sampler are left alone";
}

TEST_F(SettingsLoads, CollisionMeshesStayReadableInTheMainWorld) {
    const Handle<Gltf> handle = server().load<Gltf>("maps/arena/collision.gltf", &collision_mesh_settings);
    const Gltf& gltf = loaded(handle);
    // Without this check an empty glTF would pass, since the loops below would run no
    // expectations.
    ASSERT_FALSE(gltf.meshes.empty());
    const auto& meshes = app.world().res<engine::asset::Assets<engine::asset::Mesh>>();
    for (const auto& mesh : gltf.meshes) {
        for (const auto& primitive : mesh.primitives) {
            // The glTF only holds handles to its meshes; the vertex data lives in the separate
            // Assets<Mesh> resource.
            const engine::asset::Mesh* data = meshes.get(primitive.mesh);
            ASSERT_NE(data, nullptr);
            EXPECT_TRUE(data->usage.main_world);
            // Being kept for the main world must not take the mesh away from the render world:
            // both flags are expected together.
            EXPECT_TRUE(data->usage.render_world);
            EXPECT_GT(data->vertex_count(), 0u);
            EXPECT_GT(data->index_count(), 0u);
        }
    }
}

TEST_F(SettingsLoads, SettingsForAnotherLoaderChangeNothingAndNameTheirType) {
    // Must exist before the load starts, so that the error logged on the way is recorded.
    engine::log::Capture log;
    const Handle<Gltf> handle = server().load<Gltf>("maps/arena/collision.gltf", &unsmoothed_image_settings);
    const Gltf& gltf = loaded(handle);
    EXPECT_FALSE(gltf.meshes.empty()) << "the file loads with the glTF loader's defaults";
    EXPECT_TRUE(log.contains(engine::log::Level::err, "ImageLoaderSettings"));
}

}  // namespace
}  // namespace brickfire::asset_settings
