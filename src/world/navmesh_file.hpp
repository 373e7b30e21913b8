#pragma once
// The exported files the navigation mesh is built from: navmesh.json (`NavFile`) and the view of
// colliders.json entries that finds the trampoline boxes (`C`).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "engine/base/result.hpp"
#include "src/world/json_geometry.hpp"
#include "src/world/navmesh.hpp"

namespace brickfire::json {

// A link is written [to, [ax, ay, az], [bx, by, bz]].
template <>
void decode<navmesh::NavLink>(const Value& value, navmesh::NavLink& out);
template <>
Value encode<navmesh::NavLink>(const navmesh::NavLink& value);

}  // namespace brickfire::json

namespace brickfire::navmesh {

struct NavFile {
    std::vector<glm::vec3> verts;
    std::vector<std::vector<uint64_t>> polys;  // vertex indices per polygon, outline order
    std::vector<std::vector<NavLink>> links;   // per polygon, same order as `polys`
};

// One colliders.json entry as far as trampolines go. A null "size" or "tag" counts as absent, as
// the collider reader has it.
struct C {
    std::string kind;
    glm::mat4 world{1.0f};          // object to world, column-major
    glm::vec3 center{};             // box centre, object space
    std::optional<glm::vec3> size;  // box edge lengths, object space; none means 1 x 1 x 1
    std::optional<std::string> tag;
};

void describe(json::Fields<NavFile>& f);
void describe(json::Fields<C>& f);

// World-space axis-aligned bounds.
struct Aabb {
    glm::vec3 min{};
    glm::vec3 max{};
};

// Parses the text of navmesh.json; the error carries line and column.
engine::Result<NavFile> read_nav_file(std::string_view text);

// Reads one colliders.json entry (throws json::DecodeFailure like the record readers).
C read_nav_collider(const json::Value& value);

// Reads the text of colliders.json as a list of `C`; one bad entry fails the list.
engine::Result<std::vector<C>> read_nav_colliders(std::string_view text);

// The world bounds of a trampoline box ("box" tagged "Trampoline", exact case); none otherwise.
std::optional<Aabb> collider_box_aabb(const C& collider);

// The polygons of `file`: as many as the shorter of "polys" and "links". An out-of-range vertex
// index or link target is an error.
engine::Result<std::vector<NavPolygon>> build_nav_polygons(const NavFile& file);

}  // namespace brickfire::navmesh
