// Files made by an attacker or a broken exporter: each is refused with a reason or loads what can
// be read safely, never reading or allocating beyond what the file itself holds.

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
    Result<Gltf> load(GltfWriter& writer, bool binary = false) {
        if (binary) {
            writer.write_glb(folder, "models/model.glb");
            return load_gltf(folder.path() / "models/model.glb", {}, context);
        }
        writer.write(folder, "models/model.gltf", "model.bin");
        return load_gltf(folder.path() / "models/model.gltf", {}, context);
    }
};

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
    GltfWriter writer = model_writer();
    writer.doc["nodes"][0]["extras"] = "EXTRAS";
    writer.splice("EXTRAS", GetParam().extras);
    Result<Gltf> gltf = load(writer, GetParam().binary);
    if (std::string(GetParam().reason_part).empty()) {
        ASSERT_TRUE(gltf.ok()) << gltf.error();
        EXPECT_EQ(gltf->nodes[0].extras, GetParam().extras);
    } else {
        ASSERT_FALSE(gltf.ok());
        EXPECT_NE(gltf.error().find(GetParam().reason_part), std::string::npos) << gltf.error();
    }
}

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
        writer.add("nodes", n + 1 < count ? Json{{"children", {n + 1}}} : Json::object());
    }
    writer.add("scenes", {{"nodes", {0}}});
    return writer;
}

TEST_F(GltfHostile, LongNodeChainsLoad) {
    GltfWriter writer = chain_writer(100000);
    Result<Gltf> gltf = load(writer);
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    ASSERT_EQ(gltf->nodes.size(), 100000u);
    EXPECT_EQ(gltf->nodes[99998].children, std::vector<size_t>{99999});
    EXPECT_EQ(gltf->scenes[0].roots, std::vector<size_t>{0});
}

struct TreeCase {
    const char* name;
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
    EXPECT_EQ(gltf.error(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(Chains, GltfBadTree,
                         ::testing::Values(TreeCase{"closed_into_a_ring",
                                                    [](Json& doc) {
                                                        doc["nodes"][999]["children"] = {0};
                                                        doc["scenes"][0]["nodes"] = Json::array();
                                                    },
                                                    "node 0 is part of a cycle"},
                                           TreeCase{"second_parent",
                                                    [](Json& doc) { doc["nodes"][999]["children"] = {500}; },
                                                    "node 999 has child 500 that is missing or already has a parent"},
                                           TreeCase{"tail_ring",
                                                    [](Json& doc) {
                                                        doc["nodes"][499].erase("children");
                                                        doc["nodes"][999]["children"] = {500};
                                                    },
                                                    "node 500 is part of a cycle"},
                                           TreeCase{"scene_names_every_link",
                                                    [](Json& doc) {
                                                        for (size_t n = 1; n < 1000; ++n) {
                                                            doc["scenes"][0]["nodes"].push_back(n);
                                                        }
                                                    },
                                                    "scene '' names node 1 that is not a root"},
                                           TreeCase{"scene_names_the_top_twice",
                                                    [](Json& doc) {
                                                        doc["scenes"][0]["nodes"] = Json::array({0, 0});
                                                    },
                                                    "scene '' names node 0 twice"}),
                         [](const auto& info) { return info.param.name; });

struct ExtensionCase {
    const char* name;
    const char* extension;
    bool loads;
};

class GltfRequiredExtension : public GltfHostile, public ::testing::WithParamInterface<ExtensionCase> {};

TEST_P(GltfRequiredExtension, IsReadOrTheFileIsRefusedNamingIt) {
    GltfWriter writer = model_writer();
    writer.doc["extensionsUsed"] = {GetParam().extension};
    writer.doc["extensionsRequired"] = {GetParam().extension};
    Result<Gltf> gltf = load(writer);
    if (GetParam().loads) {
        ASSERT_TRUE(gltf.ok()) << gltf.error();
        EXPECT_EQ(gltf->meshes[0].primitives.size(), 2u);
    } else {
        ASSERT_FALSE(gltf.ok());
        EXPECT_EQ(gltf.error(),
                  fmt::format("the file requires the extension '{}', which is not supported", GetParam().extension));
    }
}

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
