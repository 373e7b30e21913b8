/*
 * Turns one glTF primitive into an engine mesh. The topology is settled first, then the float
 * attributes, colours, joints and indices are copied into the mesh, a fan is rewritten as a list,
 * and the finished mesh checks itself. Readers treat an absent attribute or index list as success
 * and leave its part of the mesh as it was, while the first failure in reading order becomes the
 * error of the whole primitive. One ReadBudget passes through the reads and the fan rewrite, so
 * together they draw on a single allowance.
 */
#include "engine/scene/gltf_mesh.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/scene/gltf_accessor.hpp"

namespace engine::scene {

namespace {

// Groups a flat run of floats by the component count of Vec. The division rounds down, so 7 floats
// read as vec3 give 2 vectors and the last float is left out.
template <typename Vec>
std::vector<Vec> to_vectors(const std::vector<float>& flat) {
    constexpr int n = Vec::length();
    std::vector<Vec> out(flat.size() / n);
    for (size_t i = 0; i < out.size(); ++i) {
        for (int c = 0; c < n; ++c) {
            out[i][c] = flat[i * n + static_cast<size_t>(c)];
        }
    }
    return out;
}

// Reads the named attribute into `out`; an absent attribute leaves it empty.
template <typename Vec>
Status read_attribute(const tinygltf::Model& model, const tinygltf::Primitive& primitive, const char* name,
                      std::vector<Vec>& out, ReadBudget& budget) {
    auto it = primitive.attributes.find(name);
    if (it == primitive.attributes.end()) {
        return {};
    }
    // The element type of `out` decides how many components are asked for, 3 for a vec3 and 4 for
    // a vec4.
    Result<std::vector<float>> flat = read_floats(model, it->second, Vec::length(), budget);
    if (!flat) {
        return Error{fmt::format("{}: {}", name, flat.error())};
    }
    out = to_vectors<Vec>(*flat);
    return {};
}

// Colours may come as RGB or RGBA. RGB is read into a temporary and widened with alpha 1, so (0.2,
// 0.4, 0.6) is stored as (0.2, 0.4, 0.6, 1).
Status read_colors(const tinygltf::Model& model, const tinygltf::Primitive& primitive, asset::Mesh& mesh,
                   ReadBudget& budget) {
    auto it = primitive.attributes.find("COLOR_0");
    if (it == primitive.attributes.end()) {
        return {};
    }
    const int accessor = it->second;
    // The range check must come before the accessor is looked at. An index out of range counts as
    // not RGB and goes on to read_attribute, which leaves it to read_floats.
    const bool rgb = accessor >= 0 && static_cast<size_t>(accessor) < model.accessors.size() &&
                     model.accessors[static_cast<size_t>(accessor)].type == TINYGLTF_TYPE_VEC3;
    if (!rgb) {
        return read_attribute(model, primitive, "COLOR_0", mesh.colors, budget);
    }
    std::vector<glm::vec3> colors;
    if (Status status = read_attribute(model, primitive, "COLOR_0", colors, budget); !status) {
        return status;
    }
    for (const glm::vec3& color : colors) {
        mesh.colors.emplace_back(color, 1.0f);
    }
    return {};
}

// Takes four joint indices per vertex. They arrive as 32-bit values but must fit 16 bits: 65535
// passes, and 65536 fails the primitive.
Status read_joints(const tinygltf::Model& model, const tinygltf::Primitive& primitive, asset::Mesh& mesh,
                   ReadBudget& budget) {
    auto it = primitive.attributes.find("JOINTS_0");
    if (it == primitive.attributes.end()) {
        return {};
    }
    Result<std::vector<uint32_t>> flat = read_unsigned(model, it->second, 4, budget);
    if (!flat) {
        return Error{fmt::format("JOINTS_0: {}", flat.error())};
    }
    for (size_t i = 0; i + 3 < flat->size(); i += 4) {
        const auto& v = *flat;
        if (std::max({v[i], v[i + 1], v[i + 2], v[i + 3]}) > 0xFFFF) {
            return Error{"JOINTS_0: joint index past 65535"};
        }
        mesh.joints.emplace_back(v[i], v[i + 1], v[i + 2], v[i + 3]);
    }
    return {};
}

Status read_indices(const tinygltf::Model& model, const tinygltf::Primitive& primitive, asset::Mesh& mesh,
                    ReadBudget& budget) {
    if (primitive.indices < 0) {
        return {};
    }
    Result<std::vector<uint32_t>> indices = read_unsigned(model, primitive.indices, 1, budget);
    if (!indices) {
        return Error{fmt::format("indices: {}", indices.error())};
    }
    // The lookup has no range check of its own and relies on read_unsigned having succeeded with
    // the same index. Unsigned byte and short values both fit 16 bits, so only an unsigned int
    // accessor needs the wide storage.
    if (model.accessors[static_cast<size_t>(primitive.indices)].componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        mesh.indices = std::move(indices).value();
    } else {
        mesh.indices = std::vector<uint16_t>(indices->begin(), indices->end());
    }
    return {};
}

// A fan (0, i, i+1) as a list; the list needs 32-bit indices only when the fan has them.
Status fan_to_list(asset::Mesh& mesh, ReadBudget& budget) {
    const size_t count = mesh.index_count() > 0 ? mesh.index_count() : mesh.vertex_count();
    // Taken before anything is allocated, as an upper bound: 5 corners take 60 bytes, while their
    // 3 triangles fill 36. The 64-bit factor comes first so that the product is computed in 64
    // bits.
    if (Status taken = budget.take(uint64_t{3} * count * sizeof(uint32_t), "the fan's triangle list"); !taken) {
        return taken;
    }
    std::vector<uint32_t> list;
    // Five corners give (0,1,2), (0,2,3) and (0,3,4). Writing the test as i + 1 < count keeps it
    // from wrapping at zero, and fewer than three corners give an empty list.
    for (size_t i = 1; i + 1 < count; ++i) {
        for (size_t corner : {size_t{0}, i, i + 1}) {
            // Corners go through the old index list when there is one, so that list must stay in
            // place until the new one is complete.
            list.push_back(mesh.index_count() > 0 ? mesh.index(corner) : static_cast<uint32_t>(corner));
        }
    }
    // A fan without indices numbers its corners by vertex, so the vertex count decides as well:
    // 65535 vertices reach index 65534 at most, which fits 16 bits.
    if (std::holds_alternative<std::vector<uint32_t>>(mesh.indices) || mesh.vertex_count() > 0xFFFF) {
        mesh.indices = std::move(list);
    } else {
        mesh.indices = std::vector<uint16_t>(list.begin(), list.end());
    }
    mesh.topology = asset::PrimitiveTopology::TriangleList;
    return {};
}

// A fan already reports TriangleList here, although its corners are still in fan order until
// read_primitive calls fan_to_list. Modes without a case, such as line loops, fall through to the
// error.
Result<asset::PrimitiveTopology> topology_of(int mode) {
    switch (mode) {
        case TINYGLTF_MODE_POINTS: return asset::PrimitiveTopology::PointList;
        case TINYGLTF_MODE_LINE: return asset::PrimitiveTopology::LineList;
        case TINYGLTF_MODE_LINE_STRIP: return asset::PrimitiveTopology::LineStrip;
        case TINYGLTF_MODE_TRIANGLES:
        case TINYGLTF_MODE_TRIANGLE_FAN: return asset::PrimitiveTopology::TriangleList;
        case TINYGLTF_MODE_TRIANGLE_STRIP: return asset::PrimitiveTopology::TriangleStrip;
    }
    return Error{fmt::format("primitive mode {} is not supported", mode)};
}

}  // namespace

Result<asset::Mesh> read_primitive(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                                   ReadBudget& budget) {
    Result<asset::PrimitiveTopology> topology = topology_of(primitive.mode);
    if (!topology) {
        return Error{topology.error()};
    }
    // Checked here because read_attribute accepts a missing attribute without complaint.
    if (!primitive.attributes.contains("POSITION")) {
        return Error{"the primitive has no POSITION attribute"};
    }
    asset::Mesh mesh;
    mesh.topology = *topology;
    // The braced list runs every read, left to right, before the loop looks at the first status. A
    // failed read therefore does not stop the later ones from running and drawing on the budget.
    for (Status status : {read_attribute(model, primitive, "POSITION", mesh.positions, budget),
                          read_attribute(model, primitive, "NORMAL", mesh.normals, budget),
                          read_attribute(model, primitive, "TEXCOORD_0", mesh.uv0, budget),
                          read_attribute(model, primitive, "TEXCOORD_1", mesh.uv1, budget),
                          read_attribute(model, primitive, "TANGENT", mesh.tangents, budget),
                          read_attribute(model, primitive, "WEIGHTS_0", mesh.weights, budget),
                          read_colors(model, primitive, mesh, budget), read_joints(model, primitive, mesh, budget),
                          read_indices(model, primitive, mesh, budget)}) {
        if (!status) {
            return Error{status.error()};
        }
    }
    // Needs the positions and indices in place, since the corner count comes from them.
    if (primitive.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
        if (Status status = fan_to_list(mesh, budget); !status) {
            return Error{status.error()};
        }
    }
    if (Status status = mesh.validate(); !status) {
        return Error{status.error()};
    }
    return mesh;
}

}  // namespace engine::scene
