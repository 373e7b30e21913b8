#pragma once
// CPU-side meshes: typed vertex attribute arrays, optional 16- or 32-bit indices, a topology.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/gtc/type_precision.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/asset/image.hpp"
#include "engine/base/result.hpp"

namespace engine::asset {

enum class PrimitiveTopology { PointList, LineList, LineStrip, TriangleList, TriangleStrip };

struct Aabb {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};

    bool operator==(const Aabb&) const = default;
};

using Indices = std::variant<std::monostate, std::vector<uint16_t>, std::vector<uint32_t>>;

struct Mesh {
    static constexpr std::string_view type_name = "Mesh";

    PrimitiveTopology topology = PrimitiveTopology::TriangleList;
    // Every attribute other than positions is either empty or exactly as long as positions.
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uv0;
    std::vector<glm::vec2> uv1;
    std::vector<glm::vec4> tangents;   // xyz tangent, w handedness (+1 or -1)
    std::vector<glm::vec4> colors;     // linear RGBA
    std::vector<glm::u16vec4> joints;  // indices into the skin's joint list
    std::vector<glm::vec4> weights;
    Indices indices;  // none: vertices are drawn in order
    RenderAssetUsages usage;

    size_t vertex_count() const { return positions.size(); }
    // Number of indices, 0 when the mesh has none.
    size_t index_count() const;
    // The i-th index widened to 32 bits; i < index_count().
    uint32_t index(size_t i) const;
    // Box around the positions; none when there are no positions.
    std::optional<Aabb> compute_aabb() const;
    // Ok when every attribute matches the vertex count and every index names a vertex.
    Status validate() const;
};

}  // namespace engine::asset
