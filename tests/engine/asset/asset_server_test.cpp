/*
 * Tests AssetServer without an App: files are written to a temporary folder, load returns a handle
 * at once, and drain later moves the finished results into the bound stores. The fixture's
 * settle() repeats the drain until nothing is pending, so the tests look at states, assets and
 * events only after it. Around this path they check failure reasons, sharing of equal requests,
 * loader settings and dropped handles. The last test asks the server about files without loading
 * any.
 */
#include "engine/asset/asset_server.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "engine/asset/image_loader.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/asset/png.hpp"
#include "engine/base/log.hpp"
#include "tests/support/temp_folder.hpp"

namespace engine::asset {
namespace {

using namespace std::chrono_literals;

// Encodes a square picture whose bytes all hold one value, 4 bytes per pixel. Side and value
// together let a test recognise which file it got back. The size is widened to size_t before
// multiplying, so it is not computed in 32 bits.
std::string png_file(uint32_t side, uint8_t value) {
    Image image;
    image.width = image.height = side;
    image.bytes.assign(size_t{side} * side * 4, value);
    auto bytes = encode_png(image).value();
    return std::string(bytes.begin(), bytes.end());
}

// Passed to load as a function, which adjusts the loader's settings for that one request. The
// parameter type tells the server which settings record is expected.
void unsmoothed(ImageLoaderSettings& settings) { settings.sampler = SamplerDescriptor{}; }
void linear_colour(ImageLoaderSettings& settings) { settings.srgb = false; }
// A settings record no loader takes.
struct OtherSettings {
    static constexpr std::string_view type_name = "OtherSettings";
    bool touched = false;
};
void wrong_kind(OtherSettings& settings) { settings.touched = true; }

class AssetServerTest : public ::testing::Test {
protected:
    // The stores take their allocators from the server, so server has to be declared before images
    // and meshes.
    AssetServerTest() : server(folder.path(), 4), images(server.allocator<Image>()), meshes(server.allocator<Mesh>()) {
        // Images get a loader while meshes get just a store, so a Mesh request has a place to
        // report its failure.
        register_image_loader(server);
        stores.bind(images);
        stores.bind(meshes);
    }

    // Drains until nothing is pending; loads are small, so a few seconds is a generous bound.
    void settle() {
        for (int i = 0; i < 500 && server.pending() > 0; ++i) {
            server.drain(stores);
            std::this_thread::sleep_for(10ms);
        }
        // The loop body is skipped when nothing is pending, so this call makes sure that the
        // stores are drained at least once.
        server.drain(stores);
        // A fatal assertion leaves this helper only. The calling test goes on after a timeout.
        ASSERT_EQ(server.pending(), 0u);
    }

    engine::testing::TempFolder folder;
    AssetServer server;
    Assets<Image> images;
    Assets<Mesh> meshes;
    AssetStores stores;
};

TEST_F(AssetServerTest, LoadsManyFilesAtOnce) {
    std::vector<Handle<Image>> handles;
    for (int i = 0; i < 24; ++i) {
        // Picture i is i + 1 pixels wide and filled with the value i, so a result delivered to the
        // wrong handle would show up below.
        folder.put("ui/t" + std::to_string(i) + ".png",
                   png_file(static_cast<uint32_t>(i + 1), static_cast<uint8_t>(i)));
    }
    for (int i = 0; i < 24; ++i) {
        handles.push_back(server.load<Image>("ui/t" + std::to_string(i) + ".png"));
        // Loading is expected even if a worker has already finished, because no drain has run yet.
        EXPECT_EQ(server.load_state(handles.back()), LoadState::Loading);
    }
    settle();
    for (int i = 0; i < 24; ++i) {
        ASSERT_EQ(server.load_state(handles[i]), LoadState::Loaded) << i;
        const Image* image = images.get(handles[i]);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, static_cast<uint32_t>(i + 1));
        EXPECT_EQ(image->bytes.front(), i);
        EXPECT_FALSE(image->sampler.has_value());
    }
    size_t loaded_events = 0;
    for (const auto& event : images.take_events()) {
        loaded_events += event.kind == AssetEventKind::LoadedWithDependencies ? 1 : 0;
    }
    EXPECT_EQ(loaded_events, 24u);
}

TEST_F(AssetServerTest, FailuresCarryTheirReason) {
    folder.put("broken.png", "not a picture");
    folder.put("fine.png", png_file(2, 1));
    folder.put("a.boom", "x");
    // Stands for a loader that throws instead of returning an error. The exception text has to end
    // up in the load's reason.
    server.register_loader<Image, ImageLoaderSettings>(
        {"boom"}, [](const std::filesystem::path&, const ImageLoaderSettings&, LoadContext&) -> Result<Image> {
            throw std::runtime_error("out of luck");
        });
    struct Case {
        std::string path;
        std::string reason_part;
    };
    // Pairs a path with a piece of the reason it must give. notes.txt is never written, yet its
    // reason is the lack of a loader, not the missing file.
    const std::vector<Case> cases{{"missing.png", "missing.png"},
                                  {"broken.png", "PNG"},
                                  {"../outside.png", "leads out of the asset root"},
                                  {"/abs/x.png", "absolute"},
                                  {"notes.txt", "no loader for '.txt' files"},
                                  {"a.boom", "the loader failed: out of luck"}};
    engine::log::Capture capture;
    std::vector<Handle<Image>> handles;
    for (const Case& c : cases) {
        handles.push_back(server.load<Image>(c.path));
    }
    // The file itself is valid and has a loader, but that loader produces an Image, so the load
    // fails on the requested type.
    Handle<Mesh> as_mesh = server.load<Mesh>("fine.png");
    settle();
    for (size_t i = 0; i < cases.size(); ++i) {
        LoadStatus status = server.load_status(handles[i]);
        EXPECT_EQ(status.state, LoadState::Failed) << cases[i].path;
        EXPECT_NE(status.reason.find(cases[i].reason_part), std::string::npos) << status.reason;
        EXPECT_TRUE(capture.contains(engine::log::Level::warn, cases[i].path)) << cases[i].path;
        EXPECT_EQ(images.get(handles[i]), nullptr);
    }
    EXPECT_EQ(server.load_status(as_mesh).reason, "the file loads as Image, not as Mesh");
    EXPECT_EQ(meshes.take_events(), (std::vector<AssetEvent<Mesh>>{{AssetEventKind::Failed, as_mesh.id()}}));
    // One event for each failed path. The mismatched Mesh request reports to the mesh store and
    // adds nothing here.
    EXPECT_EQ(images.take_events().size(), cases.size());
}

TEST_F(AssetServerTest, SamePathAndSettingsShareOneLoad) {
    folder.put("a.png", png_file(2, 9));
    Handle<Image> first = server.load<Image>("a.png");
    // Differs from the first request in spelling alone, and must give the same handle.
    Handle<Image> again = server.load<Image>("./a.png");
    Handle<Image> unsmoothed_one = server.load<Image>("a.png", &unsmoothed);
    Handle<Image> unsmoothed_two = server.load<Image>("a.png", &unsmoothed);
    Handle<Image> linear = server.load<Image>("a.png", &linear_colour);
    EXPECT_EQ(first, again);
    EXPECT_EQ(unsmoothed_one, unsmoothed_two);
    EXPECT_NE(first, unsmoothed_one);
    EXPECT_NE(unsmoothed_one, linear);
    settle();
    // Five requests come down to three assets: the default one, the unsmoothed one and the linear
    // one.
    EXPECT_EQ(images.size(), 3u);
    EXPECT_EQ(images.get(unsmoothed_one)->sampler, SamplerDescriptor{});
    EXPECT_FALSE(images.get(linear)->srgb);

    // Once every handle is gone, a new request loads the file afresh.
    const AssetId old_id = first.id();
    // Both variables refer to the same asset, so both must let go before it can be collected. The
    // other two assets still have handles, hence the count of 1.
    first = again = {};
    EXPECT_EQ(images.collect_dropped(), 1u);
    Handle<Image> fresh = server.load<Image>("a.png");
    // The new load gets an id of its own, so an old id cannot come to mean the new asset.
    EXPECT_NE(fresh.id(), old_id);
    settle();
    EXPECT_NE(images.get(fresh), nullptr);
}

TEST_F(AssetServerTest, SettingsOfAnotherLoaderAreIgnoredWithAnError) {
    folder.put("a.png", png_file(2, 9));
    engine::log::Capture capture;
    Handle<Image> handle = server.load<Image>("a.png", &wrong_kind);
    settle();
    EXPECT_TRUE(capture.contains(engine::log::Level::err, "expects OtherSettings"));
    ASSERT_EQ(server.load_state(handle), LoadState::Loaded);
    // The unsuitable settings do not fail the load. The picture arrives with the default usage,
    // and the mismatch is reported as an error in the log.
    EXPECT_EQ(images.get(handle)->usage, RenderAssetUsages{});
}

TEST_F(AssetServerTest, ALoadNobodyWantsAnyMoreIsNotStored) {
    folder.put("a.png", png_file(64, 9));
    { Handle<Image> dropped = server.load<Image>("a.png"); }
    // The only handle went out of scope before this first drain, so the finished picture is
    // discarded on delivery.
    settle();
    EXPECT_EQ(images.size(), 0u);
    // Collecting after the discarded load must cope with a dropped handle that has no stored
    // asset.
    images.collect_dropped();
    EXPECT_EQ(images.size(), 0u);
}

TEST(AssetServerFileExists, AnswersForFilesUnderTheRootOnly) {
    engine::testing::TempFolder folder;
    folder.put("data/ui/strip.png", "x");
    // Makes ui/textures a real folder, so the false answer for it below means that folders do not
    // count as files.
    folder.put("data/ui/textures/.keep", "");
    folder.put("secret.txt", "outside the root");
    // The root is the data subfolder, so secret.txt really exists one level above it. A false
    // answer for that file comes from the path being refused, not from its absence.
    AssetServer server(folder.path() / "data", 1);
    struct Case {
        std::string path;
        bool exists;
        bool refused;
    };
    // A missing file and a refused path both answer false. They differ in the log: a missing file
    // is silent, while a refused path gives exactly one warning.
    const std::vector<Case> cases{{"ui/strip.png", true, false},
                                  {"ui/./../ui/strip.png", true, false},
                                  {"ui/missing.png", false, false},
                                  {"ui/textures", false, false},
                                  {"../secret.txt", false, true},
                                  {"ui/../../secret.txt", false, true},
                                  {(folder.path() / "secret.txt").string(), false, true},
                                  {"", false, true}};
    for (const Case& c : cases) {
        // Created anew for each path, so the count covers that path's warnings alone.
        engine::log::Capture capture;
        EXPECT_EQ(server.file_exists(c.path), c.exists) << c.path;
        EXPECT_EQ(capture.count_at_least(engine::log::Level::warn), c.refused ? 1u : 0u) << c.path;
    }
}

}  // namespace
}  // namespace engine::asset
