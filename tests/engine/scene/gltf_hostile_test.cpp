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
