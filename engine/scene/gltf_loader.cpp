/*
 * Turns a glTF file into a checked `Gltf` document and adds its pictures, materials and primitives
 * to the load context. `load_gltf` runs straight through: it checks the JSON's nesting, lets
 * tinygltf parse the bytes, validates nodes and scenes, then reads skins, animations, pictures and
 * meshes against one shared `ReadBudget`. Pictures come before materials and materials before
 * meshes, because each step copies handles made by the one before. Structural problems end the
 * load, while an unreadable primitive is only logged. Node, picture, material and mesh lists keep
 * the file's order and length, so indices stay valid between them.
 */
#include "engine/scene/gltf_loader.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <sstream>

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/gltf_animation.hpp"
#include "engine/scene/gltf_extras.hpp"
#include "engine/scene/gltf_files.hpp"
#include "engine/scene/gltf_json.hpp"
#include "engine/scene/gltf_material.hpp"
#include "engine/scene/gltf_mesh.hpp"

namespace engine::scene {

namespace {

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("engine::scene"); }

bool is_binary(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    return extension == ".glb" || extension == ".GLB";
}

// Both a negative index, which tinygltf uses for an absent link, and one past the end become
// nullopt. Callers that must tell the two apart look at the sign themselves, as `read_nodes` does.
std::optional<size_t> index_in(int index, size_t count) {
    return index >= 0 && static_cast<size_t>(index) < count ? std::optional<size_t>(index) : std::nullopt;
}

// A full matrix takes precedence and is split into scale, rotation and translation; the skew and
// perspective parts are dropped. Otherwise each part the node gives replaces the default and the
// rest stay as `Transform` sets them. The matrix is copied element by element because both glTF
// and glm store columns first.
math::Transform transform_of(const tinygltf::Node& node) {
    math::Transform transform;
    if (node.matrix.size() == 16) {
        glm::mat4 matrix;
        for (int i = 0; i < 16; ++i) {
            glm::value_ptr(matrix)[i] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
        }
        glm::vec3 skew;
        glm::vec4 perspective;
        glm::decompose(matrix, transform.scale, transform.rotation, transform.translation, skew, perspective);
        return transform;
    }
    if (node.translation.size() == 3) {
        transform.translation = {node.translation[0], node.translation[1], node.translation[2]};
    }
    // The glm constructor takes w first, hence index 3 leads.
    if (node.rotation.size() == 4) {  // file order x, y, z, w
        transform.rotation = glm::quat(static_cast<float>(node.rotation[3]), static_cast<float>(node.rotation[0]),
                                       static_cast<float>(node.rotation[1]), static_cast<float>(node.rotation[2]));
    }
    if (node.scale.size() == 3) {
        transform.scale = {node.scale[0], node.scale[1], node.scale[2]};
    }
    return transform;
}

// Nodes with their links checked: every index exists and the nodes form a forest (one parent at
// most, no cycles), so walking a scene always ends.
Result<std::vector<GltfNode>> read_nodes(const tinygltf::Model& model) {
    const size_t count = model.nodes.size();
    std::vector<GltfNode> nodes;
    std::vector<int> parents(count, -1);
    for (size_t n = 0; n < count; ++n) {
        const tinygltf::Node& node = model.nodes[n];
        GltfNode& out = nodes.emplace_back();
        out.name = node.name;
        out.transform = transform_of(node);
        out.mesh = index_in(node.mesh, model.meshes.size());
        out.skin = index_in(node.skin, model.skins.size());
        // An absent link is fine, but an index that is set and points nowhere fails the load: with
        // two meshes, -1 passes and 2 is an error.
        if ((node.mesh >= 0 && !out.mesh) || (node.skin >= 0 && !out.skin)) {
            return Error{fmt::format("node {} names a missing mesh or skin", n)};
        }
        for (int child : node.children) {
            auto index = index_in(child, count);
            // Since the parent is recorded as soon as a child is accepted, this also catches a
            // child listed twice by the same node.
            if (!index || parents[*index] != -1 || *index == n) {
                return Error{fmt::format("node {} has child {} that is missing or already has a parent", n, child)};
            }
            parents[*index] = static_cast<int>(n);
            out.children.push_back(*index);
        }
    }
    // With one parent each, a node on a cycle is one that no walk down from the roots reaches;
    // such a walk meets every other node once.
    std::vector<bool> reached(count, false);
    std::vector<size_t> pending;
    for (size_t n = 0; n < count; ++n) {
        if (parents[n] == -1) {
            pending.push_back(n);
        }
    }
    // For links 0→1, 2→3 and 3→2 only node 0 is a root. The walk reaches 0 and 1, and the search
    // below then reports node 2. Every node is pushed at most once, because it has at most one
    // parent.
    while (!pending.empty()) {
        const size_t n = pending.back();
        pending.pop_back();
        reached[n] = true;
        pending.insert(pending.end(), nodes[n].children.begin(), nodes[n].children.end());
    }
    if (auto cycle = std::find(reached.begin(), reached.end(), false); cycle != reached.end()) {
        return Error{fmt::format("node {} is part of a cycle", cycle - reached.begin())};
    }
    return nodes;
}

// Scenes over checked nodes: each names root nodes only, once each, so spawning a scene makes
// every node at most once.
Result<std::vector<GltfScene>> read_scenes(const tinygltf::Model& model, const std::vector<GltfNode>& nodes) {
    std::vector<bool> child(nodes.size(), false);
    for (const GltfNode& node : nodes) {
        for (size_t c : node.children) {
            child[c] = true;
        }
    }
    // Holds the last scene that named each node. The number of scenes serves as "none yet", as no
    // scene has that index. Two scenes may share a root; only a repeat within the same scene is
    // refused, and the table needs no clearing between scenes.
    std::vector<size_t> listed_in(nodes.size(), model.scenes.size());
    std::vector<GltfScene> scenes;
    for (size_t s = 0; s < model.scenes.size(); ++s) {
        const tinygltf::Scene& scene = model.scenes[s];
        GltfScene& out = scenes.emplace_back(GltfScene{scene.name, {}});
        for (int root : scene.nodes) {
            auto index = index_in(root, nodes.size());
            if (!index) {
                return Error{fmt::format("scene '{}' names missing node {}", scene.name, root)};
            }
            if (child[*index] || listed_in[*index] == s) {
                return Error{fmt::format("scene '{}' names node {} {}", scene.name, root,
                                         child[*index] ? "that is not a root" : "twice")};
            }
            listed_in[*index] = s;
            out.roots.push_back(*index);
        }
    }
    return scenes;
}

// Reads every primitive and stores it as a labelled sub-asset. A mesh stays in the list even when
// none of its primitives can be read, because nodes refer to meshes by index.
std::vector<GltfMesh> add_meshes(const tinygltf::Model& model, const std::vector<GltfMaterial>& materials,
                                 const GltfLoaderSettings& settings, asset::LoadContext& context,
                                 const std::string& file, ReadBudget& budget) {
    std::vector<GltfMesh> meshes;
    for (size_t m = 0; m < model.meshes.size(); ++m) {
        const tinygltf::Mesh& mesh = model.meshes[m];
        GltfMesh& out = meshes.emplace_back(GltfMesh{mesh.name, {}, {}});
        for (size_t p = 0; p < mesh.primitives.size(); ++p) {
            Result<asset::Mesh> read = read_primitive(model, mesh.primitives[p], budget);
            if (!read) {
                logger()->warn("'{}': mesh {} ('{}') primitive {} left out: {}", file, m, mesh.name, p, read.error());
                // Labels use the file's primitive index, so leaving out primitive 1 still gives
                // primitive 2 the label "Mesh0/Primitive2", though it moves up to position 1 in
                // `out.primitives`.
                continue;
            }
            read->usage = settings.mesh_usage;
            GltfPrimitive primitive{
                context.add_labeled(fmt::format("Mesh{}/Primitive{}", m, p), std::move(read).value()),
                {},
                std::nullopt};
            // A primitive without a valid material keeps an empty index and an empty handle; that
            // is not an error.
            primitive.material_index = index_in(mesh.primitives[p].material, materials.size());
            if (primitive.material_index) {
                primitive.material = materials[*primitive.material_index].handle;
            }
            out.primitives.push_back(std::move(primitive));
        }
    }
    return meshes;
}

// The parser collects its warnings in one string; each non-empty line becomes a log entry of its
// own.
void log_warnings(const std::string& file, const std::string& warnings) {
    std::istringstream lines(warnings);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) {
            logger()->warn("'{}': {}", file, line);
        }
    }
}

// Runs tinygltf with our own picture and file callbacks. The picture callback only stores encoded
// bytes in `decoded`; decoding waits until the budget is known. `root` and `decoded` are handed
// over by address, and both belong to the caller, so they outlive the local parser.
Result<tinygltf::Model> parse(const std::filesystem::path& file, std::string_view bytes,
                              const std::filesystem::path& root, DecodedImages& decoded) {
    tinygltf::TinyGLTF parser;
    parser.SetImageLoader(&decode_gltf_image, &decoded);
    parser.SetFsCallbacks(confined_file_callbacks(&root));
    tinygltf::Model model;
    std::string error;
    std::string warnings;
    const std::string folder = file.parent_path().string();
    // The parser takes the length as an unsigned int, so a larger size would be cut short by the
    // cast below.
    if (bytes.size() > std::numeric_limits<unsigned int>::max()) {
        return Error{"the file is too large"};
    }
    const auto size = static_cast<unsigned int>(bytes.size());
    const bool ok = is_binary(file) ? parser.LoadBinaryFromMemory(&model, &error, &warnings,
                                                                  reinterpret_cast<const unsigned char*>(bytes.data()),
                                                                  size, folder)
                                    : parser.LoadASCIIFromString(&model, &error, &warnings, bytes.data(), size, folder);
    log_warnings(file.string(), warnings);
    if (!ok) {
        // Messages, including those of our file callbacks, end in a newline, which would spoil the
        // single-line error.
        while (!error.empty() && error.back() == '\n') {
            error.pop_back();
        }
        return Error{error.empty() ? "not a readable glTF file" : error};
    }
    return model;
}

// Extensions a file may require: those whose data this loader reads (quantized attributes are
// read like any other normalised or integer accessor).
constexpr std::array<std::string_view, 3> understood_extensions{"KHR_materials_unlit", "KHR_mesh_quantization",
                                                                "KHR_texture_transform"};

// A file that cannot be read right without an extension the loader lacks (compressed geometry,
// other picture formats) is refused rather than shown without its data.
Status check_required_extensions(const tinygltf::Model& model) {
    // Only required extensions matter here. One that is merely used, but not required, does not
    // stop the load.
    for (const std::string& name : model.extensionsRequired) {
        if (std::find(understood_extensions.begin(), understood_extensions.end(), name) ==
            understood_extensions.end()) {
            return Error{fmt::format("the file requires the extension '{}', which is not supported", name)};
        }
    }
    return {};
}

// The bytes a file brings: its own, its buffers' and its picture files'.
uint64_t input_size(std::string_view file, const tinygltf::Model& model, const DecodedImages& decoded) {
    // A buffer embedded in the file counts both as part of the file and as decoded data. Pictures
    // held in buffer views are not added again, as the picture callback stores nothing for them.
    uint64_t bytes = file.size();
    for (const tinygltf::Buffer& buffer : model.buffers) {
        bytes += buffer.data.size();
    }
    for (const std::vector<uint8_t>& picture : decoded.encoded) {
        bytes += picture.size();
    }
    return bytes;
}

// Puts the extras texts with their keys in file order on the document.
void attach_extras(Gltf& gltf, OrderedExtras extras) {
    // The texts come from a separate parse, so each loop stops at the shorter list instead of
    // relying on equal lengths.
    for (size_t i = 0; i < gltf.nodes.size() && i < extras.nodes.size(); ++i) {
        gltf.nodes[i].extras = std::move(extras.nodes[i]);
    }
    for (size_t i = 0; i < gltf.meshes.size() && i < extras.meshes.size(); ++i) {
        gltf.meshes[i].extras = std::move(extras.meshes[i]);
    }
    for (size_t i = 0; i < gltf.materials.size() && i < extras.materials.size(); ++i) {
        gltf.materials[i].extras = std::move(extras.materials[i]);
    }
}

}  // namespace

// Every early return passes on the reason from the failing step. The context receives nothing
// until the structural checks have passed, so a file refused by them adds no sub-assets.
Result<Gltf> load_gltf(const std::filesystem::path& file, const GltfLoaderSettings& settings,
                       asset::LoadContext& context) {
    Result<std::string> bytes = read_file(file);
    if (!bytes) {
        return Error{bytes.error()};
    }
    // The result is a view into `*bytes`, which must therefore stay unchanged until the extras
    // have been read from it.
    Result<std::string_view> json = gltf_json_text(*bytes, is_binary(file));
    if (!json) {
        return Error{json.error()};
    }
    // Must come before both JSON parses, the one in tinygltf and the one for the extras.
    if (Status nesting = check_nesting(*json); !nesting) {
        return Error{nesting.error()};
    }
    // Filled during the parse, measured for the budget and emptied by `add_images`, so it has to
    // live across all three.
    DecodedImages decoded;
    Result<tinygltf::Model> model = parse(file, *bytes, context.asset_root(), decoded);
    if (!model) {
        return Error{model.error()};
    }
    if (Status extensions = check_required_extensions(*model); !extensions) {
        return Error{extensions.error()};
    }
    Result<OrderedExtras> extras = read_ordered_extras(*json);
    if (!extras) {
        return Error{extras.error()};
    }
    Result<std::vector<GltfNode>> nodes = read_nodes(*model);
    if (!nodes) {
        return Error{nodes.error()};
    }
    Result<std::vector<GltfScene>> scenes = read_scenes(*model, *nodes);
    // The budget needs the sizes of buffers and picture files, which are known only after the
    // parse. It is then drawn on in turn by skins, animations, pictures and meshes; what one takes
    // is gone for those after it.
    ReadBudget budget = ReadBudget::for_input(input_size(*bytes, *model, decoded), settings.memory_allowance);
    Result<std::vector<GltfSkin>> skins = read_skins(*model, budget);
    Result<std::vector<GltfAnimation>> animations = read_animations(*model, budget);
    // Scenes, skins and animations have all been tried by now; the first failure in this order is
    // the one returned.
    for (const std::string* problem : {scenes ? nullptr : &scenes.error(), skins ? nullptr : &skins.error(),
                                       animations ? nullptr : &animations.error()}) {
        if (problem != nullptr) {
            return Error{*problem};
        }
    }
    Gltf gltf;
    gltf.nodes = std::move(nodes).value();
    gltf.scenes = std::move(scenes).value();
    // A missing or invalid default scene leaves this empty and does not fail the load.
    gltf.default_scene = index_in(model->defaultScene, gltf.scenes.size());
    gltf.skins = std::move(skins).value();
    gltf.animations = std::move(animations).value();
    const std::string name = file.string();
    gltf.images = add_images(*model, decoded, settings, context, name, budget);
    gltf.materials = add_materials(*model, gltf.images, context);
    gltf.meshes = add_meshes(*model, gltf.materials, settings, context, name, budget);
    // Comes last because it writes into the node, mesh and material lists, which have to be filled
    // first.
    attach_extras(gltf, std::move(extras).value());
    return gltf;
}

}  // namespace engine::scene
