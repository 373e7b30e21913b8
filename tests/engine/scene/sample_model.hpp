/*
 * Builds the glTF document in memory through GltfWriter and returns the writer by value, so
 * nothing reaches the disk until the caller writes it. Vertex, skin and animation data go into the
 * buffer as accessors, and the returned indices are put into the meshes, skins and animations that
 * use them. References between images, textures, materials, nodes and scenes are plain literals,
 * so they hold only while the add calls keep their order. Tests compare against these exact
 * values, so a change here shows up in their expectations.
 */
#pragma once
// The glTF model the scene tests share, written into a test's folder by the caller.

#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "tests/engine/scene/gltf_writer.hpp"

namespace engine::scene::testing {

// The writer does not check these codes against the vector's element type, so each must be paired
// with the matching one: u8 with uint8_t, u16 with uint16_t.
constexpr int u8 = 5121;
constexpr int u16 = 5123;

// A textured quad in a two-node hierarchy with extras, a skin, an animation, a picture that is
// missing and a primitive whose accessor reads past its buffer.
inline GltfWriter model_writer() {
    GltfWriter w;
    // The URI is percent-encoded while the file on disk has a plain space, "checker tex.png", so
    // the picture is found only if the loader decodes it.
    w.add("images", {{"uri", "checker%20tex.png"}});
    w.add("images", {{"uri", "normal.png"}});
    // The test folders get no file of this name; texture 2, and through it the emissive texture of
    // "glow", depends on it.
    w.add("images", {{"uri", "gone.png"}});
    w.add("samplers", {{"magFilter", 9728}, {"minFilter", 9728}, {"wrapS", 33071}, {"wrapT", 33071}});
    w.add("textures", {{"source", 0}, {"sampler", 0}});
    w.add("textures", {{"source", 1}});
    w.add("textures", {{"source", 2}});
    // The extras put "z" before "a" on purpose: the ordered JSON type keeps that order, and a test
    // compares the text exactly.
    w.add("materials", {{"name", "painted"},
                        {"pbrMetallicRoughness",
                         {{"baseColorFactor", {0.5, 0.25, 1.0, 0.75}},
                          {"baseColorTexture",
                           {{"index", 0},
                            {"extensions",
                             {{"KHR_texture_transform",
                               {{"offset", {0.5, 0.0}}, {"rotation", std::numbers::pi / 2}, {"scale", {2.0, 2.0}}}}}}}},
                          {"metallicFactor", 0.2},
                          {"roughnessFactor", 0.7}}},
                        {"normalTexture", {{"index", 1}, {"scale", 0.5}}},
                        {"alphaMode", "MASK"},
                        {"alphaCutoff", 0.3},
                        {"doubleSided", true},
                        {"extensions", {{"KHR_materials_unlit", Json::object()}}},
                        {"extras", {{"z", 1}, {"a", "two"}}}});
    w.add("materials", {{"name", "glow"},
                        {"emissiveFactor", {1.0, 0.5, 0.0}},
                        {"emissiveTexture", {{"index", 2}}},
                        {"alphaMode", "BLEND"}});

    const int positions = w.floats({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0}, "VEC3", 3);
    const int normals = w.floats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3", 3);
    const int uvs = w.floats({0, 1, 1, 1, 1, 0, 0, 0}, "VEC2", 2);
    const int indices = w.accessor(std::vector<uint16_t>{0, 1, 2, 0, 2, 3}, u16, "SCALAR", 6);
    const int colours =
        w.accessor(std::vector<uint8_t>{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}, u8, "VEC3", 4, true);
    // Four joint slots per vertex. The values index the skin's joint list, not the nodes, so 1
    // means node 2 here.
    const int joints = w.accessor(std::vector<uint8_t>{0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0}, u8, "VEC4", 4);
    const int weights = w.floats({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0.25f, 0.75f, 0, 0}, "VEC4", 4);
    // One VEC3 takes 12 bytes, and its view is just as long; raising the count to 1000 claims
    // 12000 bytes, which makes the third primitive unreadable.
    const int overlong = w.floats({0, 0, 0}, "VEC3", 3);
    w.doc["accessors"][static_cast<size_t>(overlong)]["count"] = 1000;
    w.add("meshes", {{"name", "quad"},
                     {"primitives",
                      {{{"attributes", {{"POSITION", positions}, {"NORMAL", normals}, {"TEXCOORD_0", uvs}}},
                        {"indices", indices},
                        {"material", 0}},
                       {{"attributes",
                         {{"POSITION", positions}, {"COLOR_0", colours}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}},
                        {"mode", 6},
                        {"material", 1}},
                       {{"attributes", {{"POSITION", overlong}}}}}},
                     {"extras", {{"kind", "quad"}}}});

    // Translation is applied after scale, so the offset stays (4, 5, 6) and is not multiplied by
    // 3.
    const glm::mat4 child_matrix = glm::scale(glm::translate(glm::mat4(1.0f), {4, 5, 6}), glm::vec3(3.0f));
    Json matrix = Json::array();
    for (int i = 0; i < 16; ++i) {
        // Both glm and glTF store matrices by column, so i / 4 picks the column and i % 4 the row;
        // the translation lands in elements 12 to 14.
        matrix.push_back(child_matrix[i / 4][i % 4]);
    }
    w.add("nodes", {{"name", "root"},
                    {"translation", {1, 2, 3}},
                    {"rotation", {0, 0.7071068, 0, 0.7071068}},
                    {"scale", {2, 2, 2}},
                    {"children", {1}},
                    {"extras", {{"zeta", true}, {"alpha", {{"b", 1}, {"a", 2}}}}}});
    w.add("nodes", {{"name", "child"}, {"matrix", matrix}, {"mesh", 0}, {"skin", 0}});
    w.add("nodes", {{"translation", {0, 1, 0}}});

    const glm::mat4 bind = glm::translate(glm::mat4(1.0f), {-1, -2, -3});
    std::vector<float> matrices(16, 0.0f);
    // Steps of 5 hit elements 0, 5, 10 and 15, the diagonal, giving the identity for the first
    // joint. The translated matrix follows as elements 16 to 31 for the second, so the accessor's
    // count is 32 / 16 = 2, one per joint.
    for (int i = 0; i < 4; ++i) matrices[static_cast<size_t>(i * 5)] = 1.0f;
    for (int i = 0; i < 16; ++i) matrices.push_back(bind[i / 4][i % 4]);
    w.add("skins", {{"name", "body"},
                    {"joints", {0, 2}},
                    {"skeleton", 0},
                    {"inverseBindMatrices", w.floats(matrices, "MAT4", 16)}});

    const int rotation_times = w.floats({0, 0.5f, 1}, "SCALAR", 1);
    // Quaternions in x, y, z, w order: no turn, then 90 and 180 degrees about Y, one for each of
    // the three times.
    const int rotations = w.floats({0, 0, 0, 1, 0, 0.7071068f, 0, 0.7071068f, 0, 1, 0, 0}, "VEC4", 4);
    const int step_times = w.floats({0, 2}, "SCALAR", 1);
    const int steps = w.floats({0, 0, 0, 0, 5, 0}, "VEC3", 3);
    const int cubic_times = w.floats({0, 1}, "SCALAR", 1);
    // A cubic spline stores an in-tangent, a value and an out-tangent per key, so two keys need 2
    // * 3 VEC3 values, which is 18 floats.
    const int cubic = w.floats(std::vector<float>(18, 1.0f), "VEC3", 3);
    w.add("animations", {{"name", "wave"},
                         {"samplers",
                          {{{"input", rotation_times}, {"output", rotations}, {"interpolation", "LINEAR"}},
                           {{"input", step_times}, {"output", steps}, {"interpolation", "STEP"}},
                           {{"input", cubic_times}, {"output", cubic}, {"interpolation", "CUBICSPLINE"}}}},
                         {"channels",
                          {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "rotation"}}}},
                           {{"sampler", 1}, {"target", {{"node", 2}, {"path", "translation"}}}},
                           {{"sampler", 2}, {"target", {{"node", 1}, {"path", "scale"}}}}}}});
    // Lists only the top nodes; node 1 is reached as a child of node 0.
    w.add("scenes", {{"name", "main"}, {"nodes", {0, 2}}});
    w.doc["scene"] = 0;
    return w;
}

}  // namespace engine::scene::testing
