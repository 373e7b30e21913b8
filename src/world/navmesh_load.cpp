/*
 * Builds the navigation mesh in a fixed order: read the polygons, drop those on trampoline boxes,
 * add jump links, then index all links. Dropping comes before the jumps because it renumbers
 * polygons and can split the mesh into the separate parts that jumps connect. Indexing comes last,
 * as it must cover the final polygons and links. An unreadable navigation file ends in a warning
 * and an empty mesh, while unreadable colliders merely mean no trampolines and no jumps.
 */
#include "src/world/navmesh.hpp"

#include <string>

#include "engine/base/log.hpp"
#include "src/core/app_resources.hpp"
#include "src/world/map.hpp"
#include "src/world/navmesh_file.hpp"
#include "src/world/navmesh_jumps.hpp"
#include "src/world/navmesh_search.hpp"

namespace brickfire::navmesh {

namespace {

// How far below and above a trampoline box a polygon centre still counts as on it.
constexpr float trampoline_reach_below = 1.0f;  // m
constexpr float trampoline_reach_above = 1.5f;  // m

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::navmesh"); }

// Tests the centre alone, limits included, so a large polygon that merely overlaps the box stays.
// For a box from y = 0 to y = 1, centres from -1 to 2.5 count as on it.
bool on_box(const glm::vec3& c, const Aabb& box) {
    return box.min.x <= c.x && c.x <= box.max.x && box.min.z <= c.z && c.z <= box.max.z &&
           box.min.y - trampoline_reach_below <= c.y && c.y <= box.max.y + trampoline_reach_above;
}

// The trampoline boxes of the map; none when colliders.json is missing or malformed.
std::vector<Aabb> trampoline_boxes(const std::filesystem::path& data_dir, std::string_view map) {
    const engine::Result<std::string> text = map::read_map_file(data_dir, map, "colliders.json");
    if (!text) {
        return {};
    }
    const engine::Result<std::vector<C>> colliders = read_nav_colliders(*text);
    if (!colliders) {
        return {};
    }
    std::vector<Aabb> boxes;
    for (const C& collider : *colliders) {
        if (const std::optional<Aabb> box = collider_box_aabb(collider)) {
            boxes.push_back(*box);
        }
    }
    return boxes;
}

// Drops the polygons whose centre is on a box, renumbering links; returns how many went.
size_t remove_on_boxes(std::vector<NavPolygon>& polygons, const std::vector<Aabb>& boxes) {
    constexpr uint64_t removed = UINT64_MAX;
    // Old index to new index. With polygon 1 of four dropped it holds 0, removed, 1, 2, so a link
    // to 3 becomes 2 and a link to 1 is erased.
    std::vector<uint64_t> new_index(polygons.size(), removed);
    std::vector<NavPolygon> kept;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const bool on_any =
            std::any_of(boxes.begin(), boxes.end(), [&](const Aabb& box) { return on_box(polygons[i].center, box); });
        if (!on_any) {
            new_index[i] = kept.size();
            kept.push_back(std::move(polygons[i]));
        }
    }
    // Needs its own pass: a link may point to a later polygon, whose new index is unknown until
    // the first loop ends.
    for (NavPolygon& polygon : kept) {
        // Erasing comes first so that the renumbering below never writes the `removed` marker into
        // a link.
        std::erase_if(polygon.links, [&](const NavLink& link) { return new_index[link.to] == removed; });
        for (NavLink& link : polygon.links) {
            link.to = new_index[link.to];
        }
    }
    // Moving elements out left the length of `polygons` unchanged, so it still gives the old count
    // here.
    const size_t count = polygons.size() - kept.size();
    polygons = std::move(kept);
    return count;
}

// The polygons of the map's navmesh.json, or the warning's second part: Some(read error) or None.
engine::Result<std::vector<NavPolygon>> read_polygons(const std::filesystem::path& data_dir, std::string_view map) {
    const engine::Result<std::string> text = map::read_map_file(data_dir, map, "navmesh.json");
    if (!text) {
        return engine::Error{"Some(" + text.error() + ")"};
    }
    const engine::Result<NavFile> file = read_nav_file(*text);
    if (!file) {
        // A parse failure and an index out of range both end as "None"; only a failed file read
        // passes its own text on to the warning.
        return engine::Error{"None"};
    }
    engine::Result<std::vector<NavPolygon>> polygons = build_nav_polygons(*file);
    if (!polygons) {
        return engine::Error{"None"};
    }
    return polygons;
}

}  // namespace

NavMesh load_navmesh_from(const std::filesystem::path& data_dir, std::string_view map) {
    engine::Result<std::vector<NavPolygon>> polygons = read_polygons(data_dir, map);
    if (!polygons) {
        logger()->warn("{}: {} (no path finding; run export_navmesh.py)",
                       map::map_file_text(data_dir, map, "navmesh.json"), polygons.error());
        return {};
    }
    NavMesh mesh;
    mesh.polygons = std::move(*polygons);
    const std::vector<Aabb> boxes = trampoline_boxes(data_dir, map);
    if (!boxes.empty()) {
        const size_t removed = remove_on_boxes(mesh.polygons, boxes);
        logger()->info("navmesh: {} polygons on trampolines left out", removed);
        // Depends on the map having boxes, not on how many polygons were dropped or jumps made, so
        // it can be true with no jump link present.
        mesh.jumps_enabled = true;
        const size_t jumps = add_jump_links(mesh.polygons, map::read_map_gravity(data_dir, map));
        if (jumps > 0) {
            logger()->info("navmesh: {} jumps between separate parts", jumps);
        }
    }
    logger()->info("navmesh: {} polygons", mesh.polygons.size());
    mesh.link_index = index_links(mesh.polygons);
    return mesh;
}

void load_navmesh(engine::app::Sys& sys) {
    sys.commands().insert_resource(load_navmesh_from(sys.res<DataDir>().path, sys.res<CurrentMap>().name));
}

}  // namespace brickfire::navmesh
