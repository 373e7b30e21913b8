#pragma once
// A loaded glTF 2.0 document. Meshes, materials and images are assets of their own (the
// document holds their handles); nodes, skins and animations are plain data read from here.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/math/transform.hpp"

namespace engine::scene {

struct GltfNode {
    std::string name;  // may be empty
    math::Transform transform;
    std::vector<size_t> children;  // node indices, in file order
    std::optional<size_t> mesh;
    std::optional<size_t> skin;
    std::string extras;  // the node's extras as JSON text, keys in file order; empty when none
};

struct GltfPrimitive {
    asset::Handle<asset::Mesh> mesh;
    asset::Handle<asset::StandardMaterial> material;  // none: the renderer's default material
    std::optional<size_t> material_index;
};

struct GltfMesh {
    std::string name;
    std::vector<GltfPrimitive> primitives;  // those that could be read, in file order
    std::string extras;
};

struct GltfMaterial {
    std::string name;
    asset::Handle<asset::StandardMaterial> handle;
    std::string extras;
};

struct GltfImage {
    std::string uri;                     // as written in the file (percent-encoded); empty for embedded pictures
    asset::Handle<asset::Image> handle;  // none when the picture is missing or unreadable
};

struct GltfSkin {
    std::string name;
    std::vector<size_t> joints;                    // node indices
    std::vector<glm::mat4> inverse_bind_matrices;  // one per joint
    std::optional<size_t> skeleton;
};

enum class GltfProperty { Translation, Rotation, Scale, Weights };
enum class GltfInterpolation { Step, Linear, CubicSpline };

struct GltfChannel {
    size_t node;
    GltfProperty property;
    GltfInterpolation interpolation;
    std::vector<float> times;  // seconds, ascending
    // One value per key (translation, scale: vec3; rotation: quat; weights: one float per morph
    // target per key). Cubic spline keys hold in-tangent, value and out-tangent, in that order.
    std::variant<std::vector<glm::vec3>, std::vector<glm::quat>, std::vector<float>> values;
};

struct GltfAnimation {
    std::string name;
    std::vector<GltfChannel> channels;
    float duration = 0.0f;  // the last key time of any channel, seconds
};

struct GltfScene {
    std::string name;
    std::vector<size_t> roots;  // node indices
};

struct Gltf {
    static constexpr std::string_view type_name = "Gltf";

    std::vector<GltfScene> scenes;
    std::optional<size_t> default_scene;
    std::vector<GltfNode> nodes;
    std::vector<GltfMesh> meshes;
    std::vector<GltfMaterial> materials;
    std::vector<GltfImage> images;
    std::vector<GltfSkin> skins;
    std::vector<GltfAnimation> animations;
};

// One scene of a loaded glTF document: what "file.gltf#Scene{i}" loads as.
struct Scene {
    static constexpr std::string_view type_name = "Scene";

    asset::Handle<Gltf> gltf;  // keeps the document loaded
    size_t index = 0;
};

// What a per-image settings function learns about the picture it adjusts.
struct GltfImageInfo {
    size_t index;
    std::string_view uri;
};

// Settings of one glTF load; a per-load settings function may change them before the file is read.
struct GltfLoaderSettings {
    static constexpr std::string_view type_name = "GltfLoaderSettings";

    asset::RenderAssetUsages mesh_usage;
    // Called for each picture with settings prefilled from the file: sRGB when a material uses it
    // as base colour or emissive texture, linear otherwise; the glTF sampler; the default usage.
    void (*image_settings)(const GltfImageInfo&, asset::ImageLoaderSettings&) = nullptr;
    // The meshes, pictures, skins and animations read out of one file may take 64 bytes for each
    // byte the file, its buffers and its picture files hold, plus this many; what does not fit is
    // left out with a warning (a skin or animation fails the file).
    uint64_t memory_allowance = uint64_t{256} << 20;

    bool operator==(const GltfLoaderSettings&) const = default;
};

}  // namespace engine::scene
