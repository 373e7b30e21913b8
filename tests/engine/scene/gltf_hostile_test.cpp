// Files made by an attacker or a broken exporter: each is refused with a reason or loads what can
// be read safely, never reading or allocating beyond what the file itself holds.

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "engine/scene/gltf_loader.hpp"
#include "tests/engine/scene/model_folder.hpp"

namespace engine::scene {
namespace {

using testing::GltfWriter;
using testing::Json;
using testing::model_writer;
using testing::solid_png;

class GltfHostile : public testing::ModelFolder {
protected:
    // Writes `writer` as models/model.gltf (or .glb) and loads it.
    Result<Gltf> load(GltfWriter& writer, bool binary = false, const GltfLoaderSettings& settings = {}) {
        // Both forms go through the same loader and context. The file name is what changes, along
        // with the container, so a case can be run on either.
        if (binary) {
            writer.write_glb(folder, "models/model.glb");
            return load_gltf(folder.path() / "models/model.glb", settings, context);
        }
        writer.write(folder, "models/model.gltf", "model.bin");
        return load_gltf(folder.path() / "models/model.gltf", settings, context);
    }
};

// A depth of 3 gives [[[]]], which is valid JSON with no commas or values.
std::string nested_arrays(size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

struct NestingCase {
    const char* name;
    bool binary;
    std::string extras;       // the first node's extras as written
    const char* reason_part;  // empty: the file loads and the extras read back as written
};

class GltfNesting : public GltfHostile, public ::testing::WithParamInterface<NestingCase> {};

// The document, the node list and the node take three levels, so extras may nest 124 deep.
TEST_P(GltfNesting, IsBoundedBeforeAnyParserRecurses) {
    // The placeholder goes into the document as an ordinary string and is then replaced by the raw
    // text. The test can thus write nesting that need not be built as a tree of Json values first.
    GltfWriter writer = model_writer();
    writer.doc["nodes"][0]["extras"] = "EXTRAS";
    writer.splice("EXTRAS", GetParam().extras);
    Result<Gltf> gltf = load(writer, GetParam().binary);
    // The std::string is needed to compare the characters, since comparing two const char pointers
    // would compare addresses.
    if (std::string(GetParam().reason_part).empty()) {
        ASSERT_TRUE(gltf.ok()) << gltf.error();
        // Extras are compared as text, so escapes and spacing must come through unchanged.
        EXPECT_EQ(gltf->nodes[0].extras, GetParam().extras);
    } else {
        ASSERT_FALSE(gltf.ok());
        EXPECT_NE(gltf.error().find(GetParam().reason_part), std::string::npos) << gltf.error();
    }
}

// With the three levels around it, a depth of 124 reaches exactly 127 and loads, while 125 makes
// 128 and fails. The last case has 300 brackets inside a string, which must not count as nesting.
// Its escaped quote must not end the string either, or the brackets after it would be counted.
INSTANTIATE_TEST_SUITE_P(
    Extras, GltfNesting,
    ::testing::Values(NestingCase{"at_the_limit", false, nested_arrays(124), ""},
                      NestingCase{"one_past_the_limit", false, nested_arrays(125), "nests deeper than 127 levels"},
                      NestingCase{"deep_in_a_text_file", false, nested_arrays(100000), "nests deeper than 127 levels"},
                      NestingCase{"deep_in_a_binary_file", true, nested_arrays(100000), "nests deeper than 127 levels"},
                      NestingCase{"brackets_inside_strings", false,
                                  R"({"open":")" + std::string(300, '[') + R"(\"[{"})", ""}),
    [](const auto& info) { return info.param.name; });

// A writer whose nodes form one chain 0 -> 1 -> ... -> count - 1, which scene 0 names by its top.
GltfWriter chain_writer(size_t count) {
    GltfWriter writer;
    writer.view("four");  // the writer's buffer may not be empty
    for (size_t n = 0; n < count; ++n) {
        // For a count of 3 the nodes are {"children":[1]}, {"children":[2]} and {}. The last one
        // has no children key at all.
        writer.add("nodes", n + 1 < count ? Json{{"children", {n + 1}}} : Json::object());
    }
    writer.add("scenes", {{"nodes", {0}}});
    return writer;
}

// Depth of the node tree is not depth of the JSON, so the nesting limit does not apply here. A
// loader that walked children by recursion would need one stack frame for each of the 100,000
// links.
TEST_F(GltfHostile, LongNodeChainsLoad) {
    GltfWriter writer = chain_writer(100000);
    Result<Gltf> gltf = load(writer);
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    ASSERT_EQ(gltf->nodes.size(), 100000u);
    // Node 99998 holds the last link, so checking it shows that the chain was read to its end.
    EXPECT_EQ(gltf->nodes[99998].children, std::vector<size_t>{99999});
    EXPECT_EQ(gltf->scenes[0].roots, std::vector<size_t>{0});
}

struct TreeCase {
    const char* name;
    // Edits the finished chain before it is written. A plain function pointer is enough because
    // the lambdas capture nothing.
    void (*spoil)(Json& doc);
    const char* reason;
};

class GltfBadTree : public GltfHostile, public ::testing::WithParamInterface<TreeCase> {};

// Each of these would make a scene spawn without end, or the same long chain many times over.
TEST_P(GltfBadTree, IsRefused) {
    GltfWriter writer = chain_writer(1000);
    GetParam().spoil(writer.doc);
    Result<Gltf> gltf = load(writer);
    ASSERT_FALSE(gltf.ok());
    // The whole message is compared, so the node that it names is fixed as well.
    EXPECT_EQ(gltf.error(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Chains, GltfBadTree,
                         ::testing::Values(TreeCase{"closed_into_a_ring",
                                                    [](Json& doc) {
                                                        // The last node points back at the first, so no node
                                                        // is left without a parent. The scene list is
                                                        // emptied so that the cycle is the only thing to
                                                        // report, not a scene naming a node that is no root.
                                                        doc["nodes"][999]["children"] = {0};
                                                        doc["scenes"][0]["nodes"] = Json::array();
                                                    },
                                                    "node 0 is part of a cycle"},
                                           TreeCase{"second_parent",
                                                    [](Json& doc) { doc["nodes"][999]["children"] = {500}; },
                                                    "node 999 has child 500 that is missing or already has a parent"},
                                           TreeCase{"tail_ring",
                                                    [](Json& doc) {
                                                        // Cutting the link from 499 to 500 first leaves node
                                                        // 500 with one parent, 999, so this is no
                                                        // second-parent case. Nodes 0 to 499 stay a sound
                                                        // chain, and 500 to 999 form a ring that no scene
                                                        // reaches. Following the scenes alone would miss it.
                                                        doc["nodes"][499].erase("children");
                                                        doc["nodes"][999]["children"] = {500};
                                                    },
                                                    "node 500 is part of a cycle"},
                                           TreeCase{"scene_names_every_link",
                                                    [](Json& doc) {
                                                        // Node 0 is already in the list and is a root, so
                                                        // the first name to refuse is node 1, a child of
                                                        // node 0.
                                                        for (size_t n = 1; n < 1000; ++n) {
                                                            doc["scenes"][0]["nodes"].push_back(n);
                                                        }
                                                    },
                                                    "scene '' names node 1 that is not a root"},
                                           TreeCase{"scene_names_the_top_twice",
                                                    [](Json& doc) {
                                                        // Node 0 is a root, so each entry is valid alone.
                                                        // Only the repetition is wrong.
                                                        doc["scenes"][0]["nodes"] = Json::array({0, 0});
                                                    },
                                                    "scene '' names node 0 twice"}),
                         [](const auto& info) { return info.param.name; });

// Sixteen primitives of one mesh read the same 100,000 positions, which no buffer holds.
GltfWriter shared_positions_writer() {
    GltfWriter writer = model_writer();
    // Without a buffer view the file can ask for any count at almost no cost in bytes. Here
    // 100,000 positions of 12 bytes come to 1,200,000 bytes for each primitive that reads them.
    const int zeros = writer.add("accessors", {{"componentType", 5126}, {"count", 100000}, {"type", "VEC3"}});
    Json primitives = Json::array();
    for (int p = 0; p < 16; ++p) {
        primitives.push_back({{"attributes", {{"POSITION", zeros}}}});
    }
    writer.add("meshes", {{"name", "many"}, {"primitives", primitives}});
    return writer;
}

// Sixteen pictures decode the same 512 x 512 PNG of one colour, a few hundred bytes in the buffer.
GltfWriter shared_picture_writer() {
    GltfWriter writer = model_writer();
    // Decoded at four bytes a pixel, 512 x 512 takes 1,048,576 bytes, so the sixteen pictures need
    // 16 MiB.
    const int view = writer.view(solid_png(512, 512, {1, 2, 3, 255}));
    // Drops the model's own pictures, so that the count of pictures read covers these sixteen
    // alone.
    writer.doc["images"] = Json::array();
    for (int i = 0; i < 16; ++i) {
        writer.add("images", {{"bufferView", view}, {"mimeType", "image/png"}});
    }
    return writer;
}

size_t pictures_read(const Gltf& gltf) {
    // A picture that is left out keeps its place in the list with an empty handle, so the size of
    // the list would always be 16. Primitives that are left out are removed, which is why their
    // case can use the size.
    return static_cast<size_t>(std::count_if(gltf.images.begin(), gltf.images.end(),
                                             [](const GltfImage& image) { return !image.handle.is_none(); }));
}

struct BudgetCase {
    const char* name;
    GltfWriter (*make)();
    size_t (*pieces_read)(const Gltf&);
    const char* warning;
};

class GltfMemoryBudget : public GltfHostile, public ::testing::WithParamInterface<BudgetCase> {};

// The budget is of the whole file: a piece read many times over is paid for each time.
TEST_P(GltfMemoryBudget, BoundsWhatTheWholeFileMakes) {
    GltfWriter writer = GetParam().make();
    // The same file loads completely with the default allowance, so what the second load leaves
    // out is due to the tight budget.
    Result<Gltf> plenty = load(writer);
    ASSERT_TRUE(plenty.ok()) << plenty.error();
    EXPECT_EQ(GetParam().pieces_read(*plenty), 16u);

    GltfLoaderSettings tight;
    tight.memory_allowance = 4u << 20;
    log::Capture capture;
    Result<Gltf> bounded = load(writer, false, tight);
    ASSERT_TRUE(bounded.ok()) << bounded.error();
    const size_t read = GetParam().pieces_read(*bounded);
    // The budget must leave out single pieces and not fail the file. The allowance of 4,194,304
    // bytes alone covers three sets of positions (3,600,000 bytes) or four pictures. The share for
    // the file's own bytes adds a little to that, hence the upper bound of five.
    EXPECT_GE(read, 1u);
    EXPECT_LE(read, 5u) << "4 MiB and 64 bytes for each of the file's bytes";
    EXPECT_TRUE(capture.contains(log::Level::warn, GetParam().warning));
    EXPECT_TRUE(capture.contains(log::Level::warn, "more than the"));
}

INSTANTIATE_TEST_SUITE_P(
    Shared, GltfMemoryBudget,
    ::testing::Values(BudgetCase{"accessor", &shared_positions_writer,
                                 [](const Gltf& gltf) { return gltf.meshes[1].primitives.size(); },
                                 "('many') primitive 15 left out: POSITION: accessor 15 would take 1200000 bytes"},
                      BudgetCase{"picture", &shared_picture_writer, &pictures_read,
                                 "left out: a 512x512 picture would take 1048576 bytes"}),
    [](const auto& info) { return info.param.name; });

struct ExtensionCase {
    const char* name;
    const char* extension;
    bool loads;
};

class GltfRequiredExtension : public GltfHostile, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(GltfRequiredExtension, IsReadOrTheFileIsRefusedNamingIt) {
    GltfWriter writer = model_writer();
    // glTF wants a required extension to be listed as used too, so both lists are set and only the
    // support for it decides.
    writer.doc["extensionsUsed"] = {GetParam().extension};
    writer.doc["extensionsRequired"] = {GetParam().extension};
    Result<Gltf> gltf = load(writer);
    if (GetParam().loads) {
        ASSERT_TRUE(gltf.ok()) << gltf.error();
        // Both good primitives of the model are still there, so requiring a supported extension
        // costs no content.
        EXPECT_EQ(gltf->meshes[0].primitives.size(), 2u);
    } else {
        ASSERT_FALSE(gltf.ok());
        EXPECT_EQ(gltf.error(),
                  fmt::format("the file requires the extension '{}', which is not supported", GetParam().extension));
    }
}

// The first three change how mesh or picture data is stored, so a loader that cannot decode them
// has nothing to fall back on. The other three must be accepted even when required.
INSTANTIATE_TEST_SUITE_P(Extensions, GltfRequiredExtension,
                         ::testing::Values(ExtensionCase{"draco", "KHR_draco_mesh_compression", false},
                                           ExtensionCase{"meshopt", "EXT_meshopt_compression", false},
                                           ExtensionCase{"basis", "KHR_texture_basisu", false},
                                           ExtensionCase{"unlit", "KHR_materials_unlit", true},
                                           ExtensionCase{"texture_transform", "KHR_texture_transform", true},
                                           ExtensionCase{"quantization", "KHR_mesh_quantization", true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace engine::scene
