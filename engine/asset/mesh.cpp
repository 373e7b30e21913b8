/*
 * Answers questions about a mesh's index list and extent, and checks that its arrays agree with
 * each other. validate reads indices through index_count and index, so the three storage states of
 * the variant are dealt with in those two functions. Nothing here changes the mesh.
 */
#include "engine/asset/mesh.hpp"

#include <fmt/format.h>
#include <glm/common.hpp>

namespace engine::asset {

size_t Mesh::index_count() const {
    return std::visit(
        [](const auto& list) -> size_t {
            if constexpr (std::is_same_v<std::decay_t<decltype(list)>, std::monostate>) {
                return 0;
            } else {
                return list.size();
            }
        },
        indices);
}

// Needs a mesh that has indices: with the empty alternative std::get throws
// std::bad_variant_access. Neither branch checks i against the list's length.
uint32_t Mesh::index(size_t i) const {
    if (const auto* list16 = std::get_if<std::vector<uint16_t>>(&indices)) {
        return (*list16)[i];
    }
    return std::get<std::vector<uint32_t>>(indices)[i];
}

std::optional<Aabb> Mesh::compute_aabb() const {
    if (positions.empty()) {
        return std::nullopt;
    }
    // Starting from the first position instead of a zero box keeps the origin out: points at x = 2
    // and x = 5 give 2..5, not 0..5.
    Aabb box{positions.front(), positions.front()};
    for (const glm::vec3& p : positions) {
        box.min = glm::min(box.min, p);
        box.max = glm::max(box.max, p);
    }
    return box;
}

namespace {

template <typename Attribute>
Status check_length(const char* name, const std::vector<Attribute>& values, size_t vertex_count) {
    if (!values.empty() && values.size() != vertex_count) {
        return Error{fmt::format("{} has {} values for {} vertices", name, values.size(), vertex_count)};
    }
    return {};
}

}  // namespace

Status Mesh::validate() const {
    const size_t count = vertex_count();
    for (Status status :
         {check_length("normals", normals, count), check_length("uv0", uv0, count), check_length("uv1", uv1, count),
          check_length("tangents", tangents, count), check_length("colors", colors, count),
          check_length("joints", joints, count), check_length("weights", weights, count)}) {
        if (!status) {
            return status;
        }
    }
    for (size_t i = 0; i < index_count(); ++i) {
        // With 4 vertices the highest index accepted is 3.
        if (index(i) >= count) {
            return Error{fmt::format("index {} is {}, past the {} vertices", i, index(i), count)};
        }
    }
    return {};
}

}  // namespace engine::asset
