/*
 * Turns the JSON text of the two map exports into records, and those into polygons and trampoline
 * bounds. Navigation text passes through `read_nav_file` and then `build_nav_polygons`, which
 * replaces vertex indices by positions and checks ranges. Collider text passes through
 * `read_nav_colliders`, whose entries `collider_box_aabb` then filters and measures. Once
 * `build_nav_polygons` succeeds, every link target is a valid index into its result, so later
 * steps index by it unchecked.
 */
#include "src/world/navmesh_file.hpp"

#include <algorithm>
#include <limits>
#include <string>

namespace brickfire::json {

template <>
void decode<navmesh::NavLink>(const Value& value, navmesh::NavLink& out) {
    const std::vector<Value>& parts = exact_array(value, 3, "a link [to, [ax, ay, az], [bx, by, bz]]");
    decode(parts[0], out.to);
    decode(parts[1], out.a);
    decode(parts[2], out.b);
}

template <>
Value encode<navmesh::NavLink>(const navmesh::NavLink& value) {
    Value link = Value::array();
    // Same element order as `decode` reads, since the three parts are told apart by position
    // alone.
    link.elements = {encode(value.to), encode(value.a), encode(value.b)};
    return link;
}

}  // namespace brickfire::json

namespace brickfire::navmesh {

void describe(json::Fields<NavFile>& f) {
    f.name = "NavFile";
    f.field("verts", &NavFile::verts, json::required);
    f.field("polys", &NavFile::polys, json::required);
    f.field("links", &NavFile::links, json::required);
}

void describe(json::Fields<C>& f) {
    f.name = "C";
    f.field("kind", &C::kind, json::required);
    f.field("world", &C::world, json::required);
    f.field("center", &C::center, json::defaulted);
    f.field("size", &C::size, json::optional);
    f.field("tag", &C::tag, json::optional);
}

engine::Result<NavFile> read_nav_file(std::string_view text) { return json::read<NavFile>(text); }

C read_nav_collider(const json::Value& value) { return json::read_record<C>(value); }

engine::Result<std::vector<C>> read_nav_colliders(std::string_view text) {
    json::Value value;
    json::Error error;
    if (!json::parse_detailed(text, value, error)) {
        return engine::Error{error.describe()};
    }
    // Parsing reports failure by its return value, but decoding throws, so only the decoding needs
    // the catch that turns a failure into an error result.
    try {
        if (value.kind != json::Kind::Array) {
            json::fail_type("a list of struct C", value);
        }
        std::vector<C> colliders;
        for (const json::Value& element : value.elements) {
            colliders.push_back(read_nav_collider(element));
        }
        return colliders;
    } catch (const json::DecodeFailure& failure) {
        return engine::Error{failure.error.describe()};
    }
}

std::optional<Aabb> collider_box_aabb(const C& collider) {
    if (collider.kind != "box" || collider.tag != "Trampoline") {
        return std::nullopt;
    }
    const glm::vec3 half = collider.size ? *collider.size * 0.5f : glm::vec3(0.5f);
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first corner sets both bounds.
    Aabb box{glm::vec3(inf), glm::vec3(-inf)};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of `corner` picks the sign on one axis: 5 (binary 101) gives (+, -, +). All
        // eight are transformed because a rotated box reaches further than its edges suggest: a 2
        // x 2 footprint turned 45 degrees about y spans about 2.83 on x and z.
        const glm::vec3 sign((corner & 1) ? 1.0f : -1.0f, (corner & 2) ? 1.0f : -1.0f, (corner & 4) ? 1.0f : -1.0f);
        const glm::vec4 point = collider.world * glm::vec4(collider.center + sign * half, 1.0f);
        box.min = glm::min(box.min, glm::vec3(point));
        box.max = glm::max(box.max, glm::vec3(point));
    }
    return box;
}

namespace {

glm::vec3 mean(const std::vector<glm::vec3>& points) {
    if (points.empty()) {
        // Every ordered comparison with this value is false, so a polygon without vertices fails
        // each bounds test on its centre.
        return glm::vec3(std::numeric_limits<float>::quiet_NaN());
    }
    glm::vec3 sum(0.0f);
    for (const glm::vec3& p : points) {
        sum += p;
    }
    return sum / static_cast<float>(points.size());
}

}  // namespace

engine::Result<std::vector<NavPolygon>> build_nav_polygons(const NavFile& file) {
    const size_t count = std::min(file.polys.size(), file.links.size());
    std::vector<NavPolygon> polygons(count);
    for (size_t i = 0; i < count; ++i) {
        NavPolygon& polygon = polygons[i];
        for (const uint64_t index : file.polys[i]) {
            if (index >= file.verts.size()) {
                return engine::Error{"polygon " + std::to_string(i) + " names vertex " + std::to_string(index) +
                                     " of " + std::to_string(file.verts.size())};
            }
            polygon.verts.push_back(file.verts[index]);
        }
        for (const NavLink& link : file.links[i]) {
            // Checked against `count`, not the length of "polys": with 10 polygons but 8 link
            // lists, a link to 8 is an error because that polygon is not built.
            if (link.to >= count) {
                return engine::Error{"polygon " + std::to_string(i) + " links to polygon " + std::to_string(link.to) +
                                     " of " + std::to_string(count)};
            }
        }
        polygon.links = file.links[i];
        polygon.center = mean(polygon.verts);
    }
    return polygons;
}

}  // namespace brickfire::navmesh
