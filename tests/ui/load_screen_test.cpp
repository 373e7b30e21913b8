/*
 * Writes small screen folders to a temporary data folder, loads them with load_screen and inspects
 * the entity, the NguiScreen record and the log that result. The ScreenLoading fixture ties these
 * together: put_screen writes the files, load queues the spawn and applies it, and record and
 * image read the outcome from the world. Pictures arrive asynchronously, so tests that look at
 * them must first run frames with finish_loading. BrokenScreen reuses the fixture for a table of
 * folders that must give no screen. The last test covers resolve_texture_path, which needs only a
 * folder and no app.
 */
#include "src/ui/load_screen.hpp"

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/asset/png.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::ngui {
namespace {

using engine::asset::AssetServer;
using engine::asset::Image;
using engine::asset::LoadState;
using engine::ecs::Entity;

// The buffer must match the picture: 2 by 2 pixels of 4 bytes each make 16 bytes. The content is a
// flat value because the tests look at samplers and load states, not at pixels.
std::string png_bytes() {
    Image image = *Image::from_bytes(2, 2, 1, engine::asset::ImageFormat::Rgba8, true, std::vector<uint8_t>(16, 200));
    const auto bytes = engine::asset::encode_png(image);
    return std::string(bytes->begin(), bytes->end());
}

// Runs frames until the asset server has stored every load it had started.
void finish_loading(engine::app::App& app) {
    // The loop is bounded so that a stuck load fails the test instead of hanging it: 500 frames
    // with 5 ms of sleep give at least 2.5 seconds.
    for (int frame = 0; frame < 500; ++frame) {
        // Read before the frame runs, so that one more update follows the moment when nothing is
        // pending. Returning as soon as the count is 0 could leave finished images that no frame
        // has handled yet.
        const bool idle = app.world().res<AssetServer>().pending() == 0;
        app.update_with_delta(0.0);
        if (idle) {
            return;
        }
        // The frames take no simulated time, so this pause is what gives the worker threads real
        // time to finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // FAIL leaves only this helper. The calling test continues and reports its own failures as
    // well.
    FAIL() << "loads never finished";
}

// A data folder in a temporary folder and an app whose asset server reads it.
class ScreenLoading : public ::testing::Test {
protected:
    // The asset root is the same folder that load passes to load_screen, so the layout files and
    // the pictures are looked up in one place.
    ScreenLoading() {
        app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = data.path(), .worker_count = 2}));
    }

    // A screen folder with the three files that must be there.
    void put_screen(const std::string& screen, const std::string& nodes, const std::string& atlases = "{}",
                    const std::string& fonts = "{}") {
        // The node list has no default because the tests differ mainly in it. For atlases and
        // fonts an empty object is enough: the files must exist, but they may define nothing.
        data.put("ui/" + screen + "/ui.json", nodes);
        data.put("ui/" + screen + "/atlases.json", atlases);
        data.put("ui/" + screen + "/fonts.json", fonts);
    }

    // Commands only queue their changes. Applying them before returning lets the caller read the
    // components of the entity at once.
    std::optional<Entity> load(const std::string& screen) {
        engine::ecs::Commands commands(app.world());
        const std::optional<Entity> entity = load_screen(commands, server(), data.path(), screen);
        commands.apply();
        return entity;
    }

    // The entity must have come from a successful load, since the component pointer is
    // dereferenced without a check.
    const NguiScreen& record(Entity entity) { return *app.world().get<NguiScreen>(entity); }

    AssetServer& server() { return app.world().res_mut<AssetServer>(); }

    // Gives null as long as no image is stored for the handle, which is how the tests recognise a
    // picture that never arrived.
    const Image* image(const ImageHandle& handle) {
        return app.world().res<engine::asset::Assets<Image>>().get(handle);
    }

    // The order of these members matters: the folder is created before the app, whose plugin gets
    // its path, and is destroyed after it, so worker threads never outlive the folder they read
    // from.
    engine::testing::TempFolder data;
    engine::app::App app;
    engine::log::Capture log;
};

// A set of files that must not load as a screen. Files that are left out of the list are simply
// not there, which is what the "No..." cases use.
struct Broken {
    std::string name;
    std::string screen;
    std::vector<std::pair<std::string, std::string>> files;  // under ui/<screen>/
    std::string reason;                                      // part of the warning
};

void PrintTo(const Broken& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so only the parameter interface is added. TestWithParam
// would bring in a second Test base.
class BrokenScreen : public ScreenLoading, public ::testing::WithParamInterface<Broken> {};

TEST_P(BrokenScreen, GivesNoneAndOneWarningNamingTheFolder) {
    for (const auto& [file, text] : GetParam().files) {
        data.put("ui/" + GetParam().screen + "/" + file, text);
    }
    EXPECT_EQ(load(GetParam().screen), std::nullopt);
    // Returning nothing is not enough: no half-built screen may have been queued either, which the
    // apply inside load would have spawned.
    EXPECT_EQ(app.world().query<NguiScreen>().count(), 0u);
    const auto records = log.records();
    // Counting from info upwards rules out both a second warning and the "N nodes" line of a
    // successful load. As an ASSERT it also guarantees that the list has a last record for the
    // lines below.
    ASSERT_EQ(log.count_at_least(engine::log::Level::info), 1u);
    EXPECT_EQ(records.back().level, engine::log::Level::warn);
    EXPECT_NE(records.back().text.find((data.path() / "ui" / GetParam().screen).string()), std::string::npos)
        << records.back().text;
    EXPECT_NE(records.back().text.find(GetParam().reason), std::string::npos) << records.back().text;
}

// NoFolder writes no files, so the reported file is ui.json. SixValueGlyph and AtlasWithoutPng
// show that a mistake in a side file refuses the whole screen, with the file's name in front of
// the reason. BadParent passes the JSON stage and fails on the index check, since node 0 cannot be
// its own parent.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenScreen,
    ::testing::Values(
        Broken{"NoFolder", "missing", {}, "ui.json"},
        Broken{"NoAtlases", "s", {{"ui.json", "[]"}, {"fonts.json", "{}"}}, "atlases.json"},
        Broken{"NoFonts", "s", {{"ui.json", "[]"}, {"atlases.json", "{}"}}, "fonts.json"},
        Broken{"LayoutNotJson", "s", {{"ui.json", "[1,"}, {"atlases.json", "{}"}, {"fonts.json", "{}"}}, "ui.json: "},
        Broken{"LayoutNotUtf8",
               "s",
               {{"ui.json", "[{\"name\": \"\xff\", \"active\": true, \"pos\": [0,0,0], \"scale\": [1,1]}]"},
                {"atlases.json", "{}"},
                {"fonts.json", "{}"}},
               "not valid UTF-8"},
        Broken{"BadParent",
               "s",
               {{"ui.json", R"([{"name": "n", "parent": 0, "active": true, "pos": [0,0,0], "scale": [1,1]}])"},
                {"atlases.json", "{}"},
                {"fonts.json", "{}"}},
               "parent 0 is not an earlier node"},
        Broken{"SixValueGlyph",
               "s",
               {{"ui.json", "[]"},
                {"atlases.json", "{}"},
                {"fonts.json", R"({"F": {"png": "f.png", "size": 8, "glyphs": {"65": [0, 0, 1, 1, 0, 0]}}})"}},
               "fonts.json: expected an array of 7 values"},
        Broken{"AtlasWithoutPng",
               "s",
               {{"ui.json", "[]"}, {"atlases.json", R"({"A": {"sprites": {}}})"}, {"fonts.json", "{}"}},
               "atlases.json: missing field `png`"},
        Broken{"ScreenNameLeavesTheFolder", "..", {}, "not a plain folder name"}),
    [](const auto& info) { return info.param.name; });

TEST_F(ScreenLoading, AnEmptyListIsAScreenWithoutNodes) {
    put_screen("table", "[]");
    const std::optional<Entity> root = load("table");
    ASSERT_TRUE(root);
    const auto& world = app.world();
    EXPECT_TRUE(record(*root).nodes.empty());
    // A fresh record is marked dirty and has a built size of zero, so it shows that nothing has
    // been built for it yet.
    EXPECT_TRUE(record(*root).dirty);
    EXPECT_EQ(record(*root).built_size, glm::vec2(0.0f));
    EXPECT_EQ(world.get<engine::ecs::Name>(*root)->value, "ngui table");
    const auto* node = world.get<engine::ui::Node>(*root);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->width.kind, engine::ui::Val::Kind::Percent);
    EXPECT_EQ(node->width.value, 100.0f);
    EXPECT_EQ(node->height.value, 100.0f);
    EXPECT_EQ(node->position_type, engine::ui::PositionType::Relative);
    const auto* pickable = world.get<engine::ui::Pickable>(*root);
    ASSERT_NE(pickable, nullptr);
    // The root fills its parent, so if it blocked lower nodes or took the hover itself, it would
    // cover everything beneath it.
    EXPECT_FALSE(pickable->should_block_lower);
    EXPECT_FALSE(pickable->is_hoverable);
    EXPECT_TRUE(world.has<engine::ui::NoPixelRounding>(*root));
    EXPECT_TRUE(log.contains(engine::log::Level::info, "ngui screen table: 0 nodes"));
}

TEST_F(ScreenLoading, TheRecordHoldsNodesTablesAndInitialOverrides) {
    // The nodes are chosen in pairs: an exact "InputBlocker" without and with a texture, a
    // lower-case twin that must not match, two nodes sharing bg.png and one with a texture that
    // names no picture.
    put_screen("pause",
               R"([{"name": "InputBlocker", "active": true, "pos": [0,0,0], "scale": [1,1]},
                   {"name": "Panel", "active": true, "pos": [0,0,0], "scale": [1,1], "texture": {"png": "bg.png"}},
                   {"name": "inputblocker", "parent": 1, "active": true, "pos": [0,0,0], "scale": [1,1]},
                   {"name": "InputBlocker", "parent": 1, "active": true, "pos": [0,0,0], "scale": [1,1],
                    "texture": {"png": "bg.png"}},
                   {"name": "Icon", "parent": 1, "active": true, "pos": [0,0,0], "scale": [1,1], "texture": {}}])",
               R"({"Main": {"png": "main.png", "sprites": {"a": [0, 0, 1, 1]}}})",
               R"({"Small": {"png": "small.png", "size": 8, "glyphs": {}},
                   "Big": {"png": "big.png", "size": 20, "glyphs": {}}})");
    // The strings file lies directly under ui/, beside the screen folders, and so is not part of
    // put_screen.
    data.put("ui/strings_en-gb.json", R"({"Play": "Start"})");
    const std::optional<Entity> root = load("pause");
    ASSERT_TRUE(root);
    const NguiScreen& screen = record(*root);
    EXPECT_EQ(screen.nodes.size(), 5u);
    // visuals and hits run parallel to nodes, one slot for each index, even for nodes that draw
    // nothing.
    EXPECT_EQ(screen.visuals.size(), 5u);
    EXPECT_EQ(screen.hits.size(), 5u);
    // Nodes 0 and 3 start switched off although the file says they are active. The name must match
    // exactly, which leaves out node 2, and a texture makes no difference. Nodes without an
    // override have no entry.
    EXPECT_EQ(screen.active, (std::unordered_map<uint64_t, bool>{{0, false}, {3, false}}));
    EXPECT_EQ(screen.strings.at("Play"), "Start");
    EXPECT_EQ(screen.atlases.at("Main").def.sprites.at("a").size(), 4u);
    ASSERT_EQ(screen.fonts.size(), 2u);
    // Fonts keep the order of the file; sorting by name would put "Big" first.
    EXPECT_EQ(screen.fonts[0].name, "Small");
    // Comparing addresses shows that find_font points into the record's own list and does not hand
    // out a copy.
    EXPECT_EQ(find_font(screen, "Big"), &screen.fonts[1]);
    // bg.png is used by two nodes but is held once, and the empty texture of node 4 adds no entry.
    EXPECT_EQ(screen.textures.size(), 1u);
    EXPECT_TRUE(screen.textures.contains("bg.png"));
    // Node 1 is the parent of 2, 3 and 4, listed in file order.
    EXPECT_EQ(screen.children[1], (std::vector<uint64_t>{2, 3, 4}));
    EXPECT_TRUE(screen.text.empty() && screen.images.empty() && screen.label_cache.empty());
    EXPECT_TRUE(log.contains(engine::log::Level::info, "ngui screen pause: 5 nodes"));
}

TEST_F(ScreenLoading, BrokenStringsAndFiltersFallBackToEmptyTables) {
    put_screen("s", "[]");
    // Both files are well-formed JSON with a value of the wrong type: a number where text is
    // expected, and a fraction where an integer is.
    data.put("ui/strings_en-gb.json", R"({"Play": 1})");
    data.put("ui/s/filters.json", R"({"a.png": 0.5})");
    const std::optional<Entity> root = load("s");
    ASSERT_TRUE(root);
    EXPECT_TRUE(record(*root).strings.empty());
    // These two files are optional, so unlike a broken atlas or font file they neither stop the
    // load nor raise a warning.
    EXPECT_EQ(log.count_at_least(engine::log::Level::warn), 0u);
}

TEST_F(ScreenLoading, ImagesArriveLaterWithTheSamplerTheFiltersAskFor) {
    // a.png is both a node's texture and the page of font F, b.png is an atlas page, c.png has no
    // entry in the filters, and gone.png is never written.
    put_screen("s",
               R"([{"name": "a", "active": true, "pos": [0,0,0], "scale": [1,1], "texture": {"png": "a.png"}},
                   {"name": "c", "active": true, "pos": [0,0,0], "scale": [1,1], "texture": {"png": "c.png"}},
                   {"name": "gone", "active": true, "pos": [0,0,0], "scale": [1,1], "texture": {"png": "gone.png"}}])",
               R"({"Main": {"png": "b.png", "sprites": {}}})", R"({"F": {"png": "a.png", "size": 8, "glyphs": {}}})");
    data.put("ui/s/filters.json", R"({"a.png": 0, "b.png": 1})");
    for (const char* png : {"a.png", "b.png", "c.png"}) {
        data.put(std::string("ui/s/") + png, png_bytes());
    }
    const std::optional<Entity> root = load("s");
    ASSERT_TRUE(root);
    // Until frames have run the handles exist without images, so the lookups below would all give
    // null.
    finish_loading(app);
    const NguiScreen& screen = record(*root);
    const Image* a = image(screen.textures.at("a.png"));
    const Image* b = image(screen.atlases.at("Main").page);
    const Image* c = image(screen.textures.at("c.png"));
    ASSERT_TRUE(a && b && c);
    ASSERT_TRUE(a->sampler);
    EXPECT_EQ(a->sampler->mag_filter, engine::asset::FilterMode::Nearest);
    EXPECT_EQ(a->sampler->min_filter, engine::asset::FilterMode::Nearest);
    EXPECT_EQ(a->sampler->mipmap_filter, engine::asset::FilterMode::Nearest);
    EXPECT_EQ(a->sampler->address_mode_u, engine::asset::AddressMode::ClampToEdge);
    EXPECT_EQ(a->sampler->lod_max_clamp, 32.0f);
    EXPECT_EQ(a->sampler->anisotropy_clamp, 1);
    // The filter goes with the picture's name and not with its use, so the font page gets the same
    // sampler as the texture.
    EXPECT_EQ(image(screen.fonts[0].page)->sampler, a->sampler);
    // A filter value of 1 and a missing entry come out alike: the image carries no sampler of its
    // own.
    EXPECT_FALSE(b->sampler);
    EXPECT_FALSE(c->sampler);
    // A missing picture keeps its handle, without an image.
    const ImageHandle& gone = screen.textures.at("gone.png");
    EXPECT_FALSE(gone.is_none());
    EXPECT_EQ(server().load_state(gone), LoadState::Failed);
    EXPECT_EQ(image(gone), nullptr);
}

TEST_F(ScreenLoading, ImageNamesOutsideTheFolderCountAsMissing) {
    // This picture really exists one level above the screen folder, so an empty handle below comes
    // from the name being refused and not from a file that cannot be found.
    data.put("ui/secret.png", png_bytes());
    put_screen(
        "s", R"([{"name": "a", "active": true, "pos": [0,0,0], "scale": [1,1], "texture": {"png": "../secret.png"}}])",
        R"({"Main": {"png": "/etc/passwd", "sprites": {}}})",
        R"({"F": {"png": "sub/f.png", "size": 8, "glyphs": {}}})");
    const std::optional<Entity> root = load("s");
    ASSERT_TRUE(root);
    const NguiScreen& screen = record(*root);
    // A refused name gives an empty handle, whereas gone.png in the test above keeps a handle
    // whose load has failed. The screen itself still loads in both cases.
    EXPECT_TRUE(screen.textures.at("../secret.png").is_none());
    EXPECT_TRUE(screen.atlases.at("Main").page.is_none());
    EXPECT_TRUE(screen.fonts[0].page.is_none());
    for (const char* name : {"\"../secret.png\"", "\"/etc/passwd\"", "\"sub/f.png\""}) {
        EXPECT_TRUE(log.contains(engine::log::Level::warn, name)) << name;
    }
}

TEST_F(ScreenLoading, EveryScreenOfTheSampleDataLoadsWithAllItsImages) {
    const std::filesystem::path sample = BKFR_SAMPLE_DATA;
    // The fixture's app reads from the temporary folder, so the sample data needs an app with its
    // own asset root. The fixture's log capture still serves the check at the end.
    engine::app::App sample_app;
    sample_app.add_plugin("engine::asset", engine::asset::asset_plugin({.root = sample, .worker_count = 2}));
    std::vector<std::string> screens;
    for (const auto& entry : std::filesystem::directory_iterator(sample / "ui")) {
        // Other entries under ui/, such as shared files, have no ui.json inside and are passed
        // over.
        if (std::filesystem::exists(entry.path() / "ui.json")) {
            screens.push_back(entry.path().filename().string());
        }
    }
    // Without a minimum, an empty or wrong folder would let the loops below pass without checking
    // anything.
    ASSERT_GE(screens.size(), 2u);
    // One command buffer serves all the screens. load_screen returns the entity right away, but
    // the records can be read only after the apply that follows the loop.
    engine::ecs::Commands commands(sample_app.world());
    std::vector<Entity> roots;
    for (const std::string& screen : screens) {
        const std::optional<Entity> root =
            load_screen(commands, sample_app.world().res_mut<AssetServer>(), sample, screen);
        ASSERT_TRUE(root) << screen;
        roots.push_back(*root);
    }
    commands.apply();
    finish_loading(sample_app);
    const auto& server = sample_app.world().res<AssetServer>();
    // roots was filled in the same order as screens, so one index serves both and the messages can
    // name the screen.
    for (size_t i = 0; i < roots.size(); ++i) {
        const NguiScreen& screen = *sample_app.world().get<NguiScreen>(roots[i]);
        EXPECT_FALSE(screen.nodes.empty()) << screens[i];
        std::vector<ImageHandle> images;
        for (const auto& [name, atlas] : screen.atlases) {
            images.push_back(atlas.page);
        }
        for (const FontEntry& font : screen.fonts) {
            images.push_back(font.page);
        }
        for (const auto& [png, texture] : screen.textures) {
            images.push_back(texture);
        }
        for (const ImageHandle& handle : images) {
            EXPECT_EQ(server.load_state(handle), LoadState::Loaded)
                << screens[i] << ": " << server.load_status(handle).reason;
        }
    }
    EXPECT_EQ(log.count_at_least(engine::log::Level::warn), 0u);
}

struct TextureCase {
    std::vector<std::string> files;
    std::string expected;
};

// Only names made of the stem, an underscore, at least one hex digit and ".png" count as suffixed.
// With icon_b7.png and icon_0f3.png both present the answer is icon_0f3.png, which sorts first
// though it was written later. A suffix that is empty, holds an `x` or ends in ".PNG" does not
// count, and the plain name is returned even when no such file exists.
TEST(ResolveTexturePath, TakesTheFirstHexSuffixedFileElseThePlainName) {
    const TextureCase cases[] = {
        {{}, "ui/g/textures/icon.png"},
        {{"icon_3fA9.png", "icon.png"}, "ui/g/textures/icon_3fA9.png"},
        {{"icon_.png"}, "ui/g/textures/icon.png"},
        {{"icon_x1.png"}, "ui/g/textures/icon.png"},
        {{"icon_3f.PNG"}, "ui/g/textures/icon.png"},
        {{"iconX_0a.png", "icon_b7.png", "icon_0f3.png", "icon_zz.png"}, "ui/g/textures/icon_0f3.png"},
        {{"icon_\xff.png", "icon_ff.png"}, "ui/g/textures/icon_ff.png"},
    };
    for (const TextureCase& c : cases) {
        // Each case gets a new folder, or files of an earlier case could be picked up by a later
        // one.
        engine::testing::TempFolder data;
        std::filesystem::create_directories(data.path() / "ui/g/textures");
        for (const std::string& file : c.files) {
            // The files are empty because the choice depends on their names alone.
            data.put("ui/g/textures/" + file, "");
        }
        EXPECT_EQ(resolve_texture_path(data.path(), "g", "icon"), c.expected) << c.files.size() << " files";
    }
}

}  // namespace
}  // namespace brickfire::ngui
