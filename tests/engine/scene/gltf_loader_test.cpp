/*
 * Writes a small model to a temporary folder, loads it and compares the result with the values
 * that went in. Most tests take the same path: change writer.doc, write the files, start a log
 * capture, load, then follow the handles in the Gltf into the shared context. The edits must come
 * before the write and the capture before the load, or they have no effect. Two kinds of damage
 * are kept apart: a bad primitive or picture is left out with a warning, while a broken structure
 * fails the whole file with a reason. The last test runs the loader through an asset server with
 * real stores.
 */
#include "engine/scene/gltf_loader.hpp"

#include <chrono>
#include <limits>
#include <numbers>
#include <thread>

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/base/log.hpp"
#include "tests/engine/scene/model_folder.hpp"

namespace engine::scene {
namespace {

using testing::GltfWriter;
using testing::Json;
using testing::model_writer;
using testing::solid_png;

class GltfLoad : public testing::ModelFolder {
protected:
    // Reads whatever the test has put at this path, so the model must be written first. Meshes,
    // materials and pictures end up in the fixture's context, where context.get() finds them by
    // handle.
    Result<Gltf> load(const GltfLoaderSettings& settings = {}) {
        return load_gltf(folder.path() / "models/model.gltf", settings, context);
    }
};

// Compares with a tolerance because rotations and decomposed transforms pass through float
// arithmetic and rarely come out exact.
void expect_near(glm::vec3 actual, glm::vec3 expected) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
    }
}

TEST_F(GltfLoad, ReadsNodesScenesSkinsAndAnimations) {
    model_writer().write(folder, "models/model.gltf", "model.bin");
    Result<Gltf> gltf = load();
    ASSERT_TRUE(gltf.ok()) << gltf.error();

    ASSERT_EQ(gltf->scenes.size(), 1u);
    EXPECT_EQ(gltf->scenes[0].name, "main");
    // Node 1 is missing from the roots because it is a child of node 0.
    EXPECT_EQ(gltf->scenes[0].roots, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(gltf->default_scene, 0u);

    ASSERT_EQ(gltf->nodes.size(), 3u);
    const GltfNode& root = gltf->nodes[0];
    EXPECT_EQ(root.name, "root");
    EXPECT_EQ(root.children, (std::vector<size_t>{1}));
    expect_near(root.transform.translation, {1, 2, 3});
    expect_near(root.transform.scale, {2, 2, 2});
    // 90 degrees about +Y turns +X into -Z; a swapped quaternion order would not.
    expect_near(root.transform.rotation * glm::vec3(1, 0, 0), {0, 0, -1});
    // The text keeps the order of the keys in the file. A parser that sorts them would put "alpha"
    // before "zeta" and "a" before "b".
    EXPECT_EQ(root.extras, R"({"zeta":true,"alpha":{"b":1,"a":2}})");
    EXPECT_FALSE(root.mesh.has_value());

    const GltfNode& child = gltf->nodes[1];
    expect_near(child.transform.translation, {4, 5, 6});
    expect_near(child.transform.scale, {3, 3, 3});
    EXPECT_EQ(child.mesh, 0u);
    EXPECT_EQ(child.skin, 0u);
    // Absent extras read as an empty string, not as an empty object.
    EXPECT_EQ(child.extras, "");
    EXPECT_EQ(gltf->nodes[2].name, "");

    ASSERT_EQ(gltf->skins.size(), 1u);
    const GltfSkin& skin = gltf->skins[0];
    EXPECT_EQ(skin.name, "body");
    EXPECT_EQ(skin.joints, (std::vector<size_t>{0, 2}));
    EXPECT_EQ(skin.skeleton, 0u);
    EXPECT_EQ(skin.inverse_bind_matrices[0], glm::mat4(1.0f));
    // The translation must end up in the last column. Reading the matrix with rows and columns
    // swapped would put it in the bottom row, while the identity before it would look right either
    // way.
    EXPECT_EQ(skin.inverse_bind_matrices[1], glm::translate(glm::mat4(1.0f), {-1, -2, -3}));

    ASSERT_EQ(gltf->animations.size(), 1u);
    const GltfAnimation& wave = gltf->animations[0];
    EXPECT_EQ(wave.name, "wave");
    // The first channel ends at 1 second, so the duration has to come from the channel that runs
    // longest.
    EXPECT_FLOAT_EQ(wave.duration, 2.0f);
    ASSERT_EQ(wave.channels.size(), 3u);
    const GltfChannel& turn = wave.channels[0];
    EXPECT_EQ(turn.node, 0u);
    EXPECT_EQ(turn.property, GltfProperty::Rotation);
    EXPECT_EQ(turn.interpolation, GltfInterpolation::Linear);
    EXPECT_EQ(turn.times, (std::vector<float>{0, 0.5f, 1}));
    const auto& quats = std::get<std::vector<glm::quat>>(turn.values);
    ASSERT_EQ(quats.size(), 3u);
    // The glm constructor takes w first, while glTF stores x, y, z, w. The first key is thus no
    // rotation, and the last is half a turn about +Y.
    EXPECT_EQ(quats[0], glm::quat(1, 0, 0, 0));
    EXPECT_EQ(quats[2], glm::quat(0, 0, 1, 0));
    const GltfChannel& hop = wave.channels[1];
    EXPECT_EQ(hop.interpolation, GltfInterpolation::Step);
    EXPECT_EQ(std::get<std::vector<glm::vec3>>(hop.values)[1], glm::vec3(0, 5, 0));
    const GltfChannel& grow = wave.channels[2];
    EXPECT_EQ(grow.interpolation, GltfInterpolation::CubicSpline);
    // Two keys with three entries each make the six values, so the list is three times as long as
    // the key times for this interpolation.
    EXPECT_EQ(std::get<std::vector<glm::vec3>>(grow.values).size(), 6u) << "in-tangent, value, out-tangent per key";
}

TEST_F(GltfLoad, MeshesBecomeSubAssetsAndBadPrimitivesAreLeftOut) {
    model_writer().write(folder, "models/model.gltf", "model.bin");
    log::Capture capture;
    Result<Gltf> gltf = load();
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    ASSERT_EQ(gltf->meshes.size(), 1u);
    const GltfMesh& quad = gltf->meshes[0];
    EXPECT_EQ(quad.name, "quad");
    EXPECT_EQ(quad.extras, R"({"kind":"quad"})");
    ASSERT_EQ(quad.primitives.size(), 2u);
    // The model has a third primitive that is bad on purpose. It costs a warning and its own place
    // in the list, but neither the mesh nor the file.
    EXPECT_TRUE(capture.contains(log::Level::warn, "primitive 2 left out: POSITION: accessor"));

    const asset::Mesh* textured = context.get(quad.primitives[0].mesh);
    ASSERT_NE(textured, nullptr);
    EXPECT_EQ(textured->topology, asset::PrimitiveTopology::TriangleList);
    EXPECT_EQ(textured->positions[2], glm::vec3(1, 1, 0));
    EXPECT_EQ(textured->normals[3], glm::vec3(0, 0, 1));
    EXPECT_EQ(textured->uv0[1], glm::vec2(1, 1));
    // Index width is kept as 16 bits. std::get throws if the loader widened the list.
    EXPECT_EQ(std::get<std::vector<uint16_t>>(textured->indices), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(textured->compute_aabb(), (asset::Aabb{{0, 0, 0}, {1, 1, 0}}));
    // The index into the document and the handle are both kept, and they must point at the same
    // material.
    EXPECT_EQ(quad.primitives[0].material_index, 0u);
    EXPECT_EQ(quad.primitives[0].material, gltf->materials[0].handle);

    const asset::Mesh* skinned = context.get(quad.primitives[1].mesh);
    ASSERT_NE(skinned, nullptr);
    // A fan of four vertices gives the triangles 0, 1, 2 and 0, 2, 3. That makes six indices, the
    // last of which is 3.
    EXPECT_EQ(skinned->index_count(), 6u) << "the fan became a list";
    EXPECT_EQ(skinned->index(5), 3u);
    EXPECT_EQ(skinned->colors[0], glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(skinned->colors[3], glm::vec4(1, 1, 1, 1));
    EXPECT_EQ(skinned->joints[3], glm::u16vec4(1, 1, 0, 0));
    EXPECT_EQ(skinned->weights[3], glm::vec4(0.25f, 0.75f, 0, 0));
    // Normals that the file does not have stay empty. The loader does not work them out.
    EXPECT_TRUE(skinned->normals.empty());
}

TEST_F(GltfLoad, MaterialsAndPictures) {
    model_writer().write(folder, "models/model.gltf", "model.bin");
    log::Capture capture;
    Result<Gltf> gltf = load();
    ASSERT_TRUE(gltf.ok()) << gltf.error();

    ASSERT_EQ(gltf->images.size(), 3u);
    EXPECT_EQ(gltf->images[0].uri, "checker%20tex.png");
    // The address is kept as written in the file, with its escape. The picture on disk has a space
    // in its name, so the successful load shows that the escape is undone only for finding the
    // file.
    const asset::Image* checker = context.get(gltf->images[0].handle);
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->width, 2u);
    EXPECT_EQ(checker->bytes[2], 30);
    EXPECT_TRUE(checker->srgb) << "base colour textures are sRGB";
    asset::SamplerDescriptor nearest_clamp;
    // A glTF sampler has wrap modes for two directions only. The third comes out as Repeat, so the
    // default descriptor needs this one change to match.
    nearest_clamp.address_mode_w = asset::AddressMode::Repeat;
    EXPECT_EQ(checker->sampler, nearest_clamp);
    const asset::Image* normal = context.get(gltf->images[1].handle);
    ASSERT_NE(normal, nullptr);
    EXPECT_FALSE(normal->srgb) << "normal maps are linear";
    // No sampler in the file means an empty optional, which differs from a sampler that holds the
    // default values.
    EXPECT_FALSE(normal->sampler.has_value());
    // The missing picture keeps its place with an empty handle, so the indices of pictures still
    // match those in the file.
    EXPECT_TRUE(gltf->images[2].handle.is_none());
    EXPECT_TRUE(capture.contains(log::Level::warn, "texture 2 ('gone.png') left out"));

    const asset::StandardMaterial* painted = context.get(gltf->materials[0].handle);
    ASSERT_NE(painted, nullptr);
    EXPECT_EQ(gltf->materials[0].name, "painted");
    EXPECT_EQ(gltf->materials[0].extras, R"({"z":1,"a":"two"})");
    EXPECT_EQ(painted->base_color, glm::vec4(0.5f, 0.25f, 1.0f, 0.75f));
    EXPECT_EQ(painted->base_color_texture, gltf->images[0].handle);
    EXPECT_EQ(painted->normal_map_texture, gltf->images[1].handle);
    EXPECT_FLOAT_EQ(painted->normal_map_scale, 0.5f);
    EXPECT_FLOAT_EQ(painted->metallic, 0.2f);
    EXPECT_FLOAT_EQ(painted->perceptual_roughness, 0.7f);
    EXPECT_EQ(painted->alpha_mode, asset::AlphaMode::Mask);
    EXPECT_FLOAT_EQ(painted->alpha_cutoff, 0.3f);
    EXPECT_TRUE(painted->unlit);
    EXPECT_TRUE(painted->double_sided);
    // Double-sided in the file has two effects: the flag itself and culling being switched off.
    EXPECT_FALSE(painted->cull_back_faces);
    // Scale 2, a quarter turn and an offset of (0.5, 0): u = (1, 0) lands at (0.5, -2).
    const glm::vec3 moved = painted->uv_transform * glm::vec3(1, 0, 1);
    // The steps run in the order scale, turn, offset: (1, 0) becomes (2, 0), then (0, -2), then
    // (0.5, -2). With the offset applied first, the point would land at (0, -3).
    EXPECT_NEAR(moved.x, 0.5f, 1e-5f);
    EXPECT_NEAR(moved.y, -2.0f, 1e-5f);

    const asset::StandardMaterial* glow = context.get(gltf->materials[1].handle);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->emissive, glm::vec4(1, 0.5f, 0, 1));
    // A missing picture takes away just the texture. The material and its emissive colour still
    // load.
    EXPECT_TRUE(glow->emissive_texture.is_none()) << "its picture is missing";
    EXPECT_EQ(glow->alpha_mode, asset::AlphaMode::Blend);
    EXPECT_FLOAT_EQ(glow->metallic, 1.0f) << "glTF defaults";
    EXPECT_EQ(gltf->materials[1].extras, "");
}

// Uses the same model as the text tests, so any difference comes from the container. Extras are
// checked again because their raw text has to be found inside the .glb this time.
TEST_F(GltfLoad, BinaryFilesReadLikeTextFiles) {
    GltfWriter writer = model_writer();
    writer.write_glb(folder, "models/model.glb");
    Result<Gltf> gltf = load_gltf(folder.path() / "models/model.glb", {}, context);
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    EXPECT_EQ(gltf->nodes[0].extras, R"({"zeta":true,"alpha":{"b":1,"a":2}})");
    EXPECT_EQ(gltf->materials[0].extras, R"({"z":1,"a":"two"})");
    ASSERT_EQ(gltf->meshes[0].primitives.size(), 2u);
    EXPECT_EQ(context.get(gltf->meshes[0].primitives[0].mesh)->positions[2], glm::vec3(1, 1, 0));
    EXPECT_FALSE(gltf->images[0].handle.is_none()) << "external pictures sit next to the .glb";
}

TEST_F(GltfLoad, AccessorsWithoutDataAreBounded) {
    GltfWriter writer = model_writer();
    Json& overlong = writer.doc["accessors"][7];
    // Without a buffer view there are no bytes to check the count against, so the loader needs a
    // bound of its own before it allocates two billion elements.
    overlong.erase("bufferView");
    overlong["count"] = 2000000000;
    writer.write(folder, "models/model.gltf", "model.bin");
    log::Capture capture;
    Result<Gltf> gltf = load();
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    // The two good primitives still load, so the damage stays with what reads accessor 7.
    EXPECT_EQ(gltf->meshes[0].primitives.size(), 2u);
    EXPECT_TRUE(capture.contains(log::Level::warn, "2000000000 elements without data"));
}

struct HostileAccessorCase {
    const char* name;
    void (*spoil)(Json& doc);
    const char* warning_part;
};

class GltfHostileAccessor : public GltfLoad, public ::testing::WithParamInterface<HostileAccessorCase> {};

// Offsets and counts chosen so that sums and products wrap around 64 bits to small values.
TEST_P(GltfHostileAccessor, LeavesThePrimitiveOut) {
    GltfWriter writer = model_writer();
    GetParam().spoil(writer.doc);
    writer.write(folder, "models/model.gltf", "model.bin");
    log::Capture capture;
    Result<Gltf> gltf = load();
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    // The model normally keeps two primitives. One fewer shows that the damaged accessor takes out
    // its own primitive and leaves the other alone.
    EXPECT_EQ(gltf->meshes[0].primitives.size(), 1u);
    EXPECT_TRUE(capture.contains(log::Level::warn, GetParam().warning_part));
}

// Equals 2^64 - 1, so top - 7 is 2^64 - 8 and adding 8 to that gives 0.
constexpr uint64_t top = std::numeric_limits<uint64_t>::max();

// Each value makes a plain bounds check pass by wrapping. A view of 48 bytes at 2^64 - 8 would
// seem to end at 40, and 48 bytes of normals at 2^64 - 4 would seem to end at 44. At two bytes
// each, 2^63 + 1 indices would seem to take 2 bytes. Comparing a length with the space that is
// left avoids such sums. The warnings name the attribute and the accessor, so a refusal for
// another reason does not pass.
INSTANTIATE_TEST_SUITE_P(
    Offsets, GltfHostileAccessor,
    ::testing::Values(
        HostileAccessorCase{"view_offset_near_the_top",
                            [](Json& doc) { doc["bufferViews"][1]["byteOffset"] = top - 7; },
                            "NORMAL: accessor 1: buffer view 1 (48 bytes at 18446744073709551608) lies outside"},
        HostileAccessorCase{"accessor_offset_near_the_top",
                            [](Json& doc) { doc["accessors"][1]["byteOffset"] = top - 3; },
                            "NORMAL: accessor 1 reads past the end"},
        // (count - 1) * 16 is 2^66 and count * 4 floats is 2^64 + 4.
        HostileAccessorCase{"count_times_stride_wraps",
                            [](Json& doc) { doc["accessors"][6]["count"] = (uint64_t{1} << 62) + 1; },
                            "WEIGHTS_0: accessor 6 reads past the end"},
        HostileAccessorCase{"index_count_wraps",
                            [](Json& doc) { doc["accessors"][3]["count"] = (uint64_t{1} << 63) + 1; },
                            "indices: accessor 3 reads past the end"},
        HostileAccessorCase{"view_longer_than_its_buffer", [](Json& doc) { doc["bufferViews"][1]["byteLength"] = top; },
                            "NORMAL: accessor 1: buffer view 1"}),
    [](const auto& info) { return info.param.name; });

TEST_F(GltfLoad, PicturesInBufferViewsAreReadWithinTheirBuffer) {
    GltfWriter writer = model_writer();
    const int inside = writer.view(solid_png(1, 1, {7, 8, 9, 255}));
    // Claims 1 << 20 bytes of buffer 0 without adding any, so the view runs past the end of the
    // small buffer. The view above, by contrast, is made together with its bytes.
    const int outside = writer.add("bufferViews", {{"buffer", 0}, {"byteLength", 1 << 20}});
    // Assigning the whole object removes the old uri, which leaves the buffer view as the only
    // source of the picture.
    writer.doc["images"][1] = {{"bufferView", inside}, {"mimeType", "image/png"}};
    writer.doc["images"][2] = {{"bufferView", outside}, {"mimeType", "image/png"}};
    writer.write(folder, "models/model.gltf", "model.bin");
    log::Capture capture;
    Result<Gltf> gltf = load();
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    const asset::Image* embedded = context.get(gltf->images[1].handle);
    ASSERT_NE(embedded, nullptr);
    // One pixel, so the four bytes also show that reading started at the right offset in the
    // shared buffer.
    EXPECT_EQ(embedded->bytes, (std::vector<uint8_t>{7, 8, 9, 255}));
    EXPECT_TRUE(gltf->images[2].handle.is_none());
    EXPECT_TRUE(capture.contains(log::Level::warn,
                                 fmt::format("texture 2 ('') left out: buffer view {} (1048576 bytes", outside)));
}

// Called with the settings of one picture at a time. It gives a sampler to normal.png alone and
// turns sRGB off for all of them.
void linear_and_nearest(const GltfImageInfo& info, asset::ImageLoaderSettings& settings) {
    if (info.uri == "normal.png") {
        settings.sampler = asset::SamplerDescriptor{};
    }
    settings.srgb = false;
}

TEST_F(GltfLoad, SettingsReachMeshesAndPictures) {
    model_writer().write(folder, "models/model.gltf", "model.bin");
    GltfLoaderSettings settings;
    settings.mesh_usage = {.main_world = true, .render_world = false};
    settings.image_settings = &linear_and_nearest;
    Result<Gltf> gltf = load(settings);
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    EXPECT_EQ(context.get(gltf->meshes[0].primitives[0].mesh)->usage, settings.mesh_usage);
    // This picture is sRGB without the callback because it is used as a base colour, so the
    // callback has the last word.
    EXPECT_FALSE(context.get(gltf->images[0].handle)->srgb);
    // The file gives this picture no sampler, so a default descriptor here can only come from the
    // callback.
    EXPECT_EQ(context.get(gltf->images[1].handle)->sampler, asset::SamplerDescriptor{});
}

struct BrokenCase {
    const char* name;
    // Gets the folder as well as the writer, because some cases damage files on disk and others
    // the document.
    void (*spoil)(GltfWriter&, engine::testing::TempFolder&);
    const char* reason_part;
};

class GltfBroken : public GltfLoad, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(GltfBroken, FailsWithAReason) {
    GltfWriter writer = model_writer();
    // A sound model is written first, so a case that removes or replaces a file has something to
    // work on. A case that edits the document must write it again, since the edit comes after this
    // write.
    writer.write(folder, "models/model.gltf", "model.bin");
    GetParam().spoil(writer, folder);
    Result<Gltf> gltf = load();
    ASSERT_FALSE(gltf.ok());
    EXPECT_NE(gltf.error().find(GetParam().reason_part), std::string::npos) << gltf.error();
}

INSTANTIATE_TEST_SUITE_P(
    Files, GltfBroken,
    ::testing::Values(BrokenCase{"missing_file",
                                 [](GltfWriter&, engine::testing::TempFolder& f) {
                                     std::filesystem::remove(f.path() / "models/model.gltf");
                                 },
                                 "model.gltf"},
                      BrokenCase{
                          "not_json",
                          [](GltfWriter&, engine::testing::TempFolder& f) { f.put("models/model.gltf", "{ nodes"); },
                          "parse error"},
                      BrokenCase{"missing_buffer",
                                 [](GltfWriter&, engine::testing::TempFolder& f) {
                                     std::filesystem::remove(f.path() / "models/model.bin");
                                 },
                                 "model.bin"},
                      BrokenCase{"node_cycle",
                                 [](GltfWriter& w, engine::testing::TempFolder& f) {
                                     // Node 1 is already the child of node 0, so naming node 0 as
                                     // its child closes the ring 0, 1, 0.
                                     w.doc["nodes"][1]["children"] = {0};
                                     w.write(f, "models/model.gltf", "model.bin");
                                 },
                                 "cycle"},
                      BrokenCase{"shared_child",
                                 [](GltfWriter& w, engine::testing::TempFolder& f) {
                                     // Node 1 gets a second parent but no ring, so this must be
                                     // caught by a check other than the one for cycles.
                                     w.doc["nodes"][2]["children"] = {1};
                                     w.write(f, "models/model.gltf", "model.bin");
                                 },
                                 "already has a parent"},
                      BrokenCase{"missing_joint",
                                 [](GltfWriter& w, engine::testing::TempFolder& f) {
                                     // Joint 0 exists and 9 does not, as the model has three
                                     // nodes. The reason must name the one that is missing.
                                     w.doc["skins"][0]["joints"] = {0, 9};
                                     w.write(f, "models/model.gltf", "model.bin");
                                 },
                                 "missing joint node 9"},
                      BrokenCase{"short_animation",
                                 [](GltfWriter& w, engine::testing::TempFolder& f) {
                                     // Adds new key times and points the sampler at them. There
                                     // are two keys for the three rotations, which would leave the
                                     // last value without a time.
                                     w.doc["animations"][0]["samplers"][0]["input"] = w.floats({0, 1}, "SCALAR", 1);
                                     w.write(f, "models/model.gltf", "model.bin");
                                 },
                                 "3 values for 2 keys"}),
    [](const auto& info) { return info.param.name; });

TEST_F(GltfLoad, ReadsNothingOutsideTheAssetRoot) {
    GltfWriter writer = model_writer();
    // From data/models this leads two folders up, to just above the asset root "data".
    writer.doc["images"][1]["uri"] = "../../outside.png";
    writer.write(folder, "data/models/model.gltf", "model.bin");
    folder.put("data/models/checker tex.png", solid_png(2, 2, {1, 2, 3, 255}));
    // The picture really exists and is valid, so only the limit of the asset root can keep it from
    // loading.
    folder.put("outside.png", solid_png(1, 1, {1, 2, 3, 255}));

    // The fixture's own context is not used here, because this test needs a root one level below
    // the temporary folder.
    asset::LoadContext confined(std::make_shared<asset::HandleAllocators>(), folder.path() / "data");
    log::Capture capture;
    Result<Gltf> gltf = load_gltf(folder.path() / "data/models/model.gltf", {}, confined);
    ASSERT_TRUE(gltf.ok()) << gltf.error();
    // A picture inside the root still loads from the same file, so the refusal covers one picture
    // and not the document.
    EXPECT_FALSE(gltf->images[0].handle.is_none());
    EXPECT_TRUE(gltf->images[1].handle.is_none());
    EXPECT_TRUE(capture.contains(log::Level::warn, "outside.png"));
}

TEST_F(GltfLoad, TheServerStoresTheDocumentWithItsSubAssets) {
    model_writer().write(folder, "models/model.gltf", "model.bin");
    asset::AssetServer server(folder.path(), 2);
    register_gltf_loader(server);
    // Each store shares the server's allocator for its type, so a handle given out by the server
    // is valid in the store that receives the asset.
    asset::Assets<Gltf> documents(server.allocator<Gltf>());
    asset::Assets<asset::Mesh> meshes(server.allocator<asset::Mesh>());
    asset::Assets<asset::StandardMaterial> materials(server.allocator<asset::StandardMaterial>());
    asset::Assets<asset::Image> images(server.allocator<asset::Image>());
    asset::AssetStores stores;
    stores.bind(documents);
    // The types of the sub-assets need bound stores as well, since one load of the document
    // delivers all four types.
    stores.bind(meshes);
    stores.bind(materials);
    stores.bind(images);

    asset::Handle<Gltf> handle = server.load<Gltf>("models/model.gltf");
    // Only waits, at most about 5 seconds. Nothing reaches the stores until drain() is called on
    // this thread.
    for (int i = 0; i < 500 && server.pending() > 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.drain(stores);
    ASSERT_EQ(server.load_state(handle), asset::LoadState::Loaded) << server.load_status(handle).reason;
    const Gltf* gltf = documents.get(handle);
    ASSERT_NE(gltf, nullptr);
    // Counts what was really made: the bad primitive and the missing picture add nothing to the
    // stores, although the missing picture still has its place in the document.
    EXPECT_EQ(meshes.size(), 2u);
    EXPECT_EQ(materials.size(), 2u);
    EXPECT_EQ(images.size(), 2u);
    const asset::StandardMaterial* painted = materials.get(gltf->materials[0].handle);
    ASSERT_NE(painted, nullptr);
    EXPECT_NE(images.get(painted->base_color_texture), nullptr);
    EXPECT_NE(meshes.get(gltf->meshes[0].primitives[1].mesh), nullptr);
    // This event has to be the last one for the document, after its sub-assets are in their
    // stores.
    EXPECT_EQ(documents.take_events().back(),
              (asset::AssetEvent<Gltf>{asset::AssetEventKind::LoadedWithDependencies, handle.id()}));

    // The sub-assets live as long as the document holds their handles.
    handle = {};
    // Removes the document and with it the handles it held, so the pointer gltf must not be used
    // after this line.
    documents.collect_dropped();
    // Materials go before images because they hold texture handles of their own. Collected the
    // other way round, the pictures would still be in use and would stay.
    EXPECT_EQ(materials.collect_dropped(), 2u);
    EXPECT_EQ(images.collect_dropped(), 2u);
    EXPECT_EQ(meshes.collect_dropped(), 2u);
}

}  // namespace
}  // namespace engine::scene
