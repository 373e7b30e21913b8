/*
 * Exercises asset loading through a complete App with the asset plugin added, where finished loads
 * arrive during frames. The tests request or create assets, step the app until the server is idle,
 * and compare the image events collected on the way with the stores' contents.
 */
#include "engine/asset/asset_plugin.hpp"

#include <chrono>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/png.hpp"
#include "tests/support/temp_folder.hpp"

namespace engine::asset {
namespace {

class AssetPluginTest : public ::testing::Test {
protected:
    AssetPluginTest() { app.add_plugin("engine::asset", asset_plugin({.root = folder.path(), .worker_count = 2})); }

    // Runs frames until the server has nothing pending, collecting the image events sent.
    void run_until_settled() {
        for (int i = 0; i < 500; ++i) {
            // Sampled before the frame on purpose. Once nothing is pending, one more full frame
            // still runs and its events are collected before returning.
            const bool idle = app.world().res<AssetServer>().pending() == 0;
            app.update_with_delta(1.0 / 60.0);
            for (const AssetEvent<Image>& event : app.world().read(cursor)) {
                events.push_back(event);
            }
            if (idle) {
                return;
            }
            // Loading happens on worker threads in real time, which the delta passed to the frame
            // does not advance. 500 rounds of 5 ms allow at least 2.5 s.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        FAIL() << "loads never finished";
    }

    // Declared before app, so the folder exists while the app is in use and is destroyed after it.
    engine::testing::TempFolder folder;
    app::App app;
    ecs::MessageCursor<AssetEvent<Image>> cursor;
    std::vector<AssetEvent<Image>> events;
};

TEST_F(AssetPluginTest, LoadsArriveAsStoredAssetsAndMessages) {
    Image picture;
    picture.width = picture.height = 3;
    // 3 x 3 pixels with 4 bytes each make 36 bytes.
    picture.bytes.assign(36, 7);
    const std::vector<uint8_t> file = encode_png(picture).value();
    folder.put("ui/a.png", std::string(file.begin(), file.end()));

    Handle<Image> loaded = app.world().res_mut<AssetServer>().load<Image>("ui/a.png");
    // This file is never written, so the request ends in a Failed event.
    Handle<Image> missing = app.world().res_mut<AssetServer>().load<Image>("ui/none.png");
    run_until_settled();

    const auto& images = app.world().res<Assets<Image>>();
    ASSERT_NE(images.get(loaded), nullptr);
    EXPECT_EQ(images.get(loaded)->width, 3u);
    EXPECT_EQ(app.world().res<AssetServer>().load_state(missing), LoadState::Failed);
    // The two loads finish in either order.
    using Event = AssetEvent<Image>;
    EXPECT_THAT(events, ::testing::UnorderedElementsAre(Event{AssetEventKind::Added, loaded.id()},
                                                        Event{AssetEventKind::LoadedWithDependencies, loaded.id()},
                                                        Event{AssetEventKind::Failed, missing.id()}));
}

TEST_F(AssetPluginTest, RuntimeAssetsAreDroppedWithTheirLastHandle) {
    Handle<Image> made = app.world().res_mut<Assets<Image>>().add(Image{});
    // The id has to be copied now, because the handle is emptied below and the id is still needed
    // to look up the store and match the events.
    const AssetId id = made.id();
    app.update_with_delta(1.0 / 60.0);
    made = {};
    run_until_settled();
    EXPECT_FALSE(app.world().res<Assets<Image>>().contains(id));
    // The Added event was sent a frame before the cursor first read, which works because messages
    // stay readable for two frames.
    EXPECT_EQ(events, (std::vector<AssetEvent<Image>>{{AssetEventKind::Added, id}, {AssetEventKind::Removed, id}}));
    EXPECT_TRUE(app.world().has_resource<Assets<Mesh>>());
    EXPECT_TRUE(app.world().has_resource<Assets<StandardMaterial>>());
}

}  // namespace
}  // namespace engine::asset
