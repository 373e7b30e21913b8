#pragma once
// The navigation mesh of the current game map: walkable convex polygons with the portals between
// them, less the polygons on trampoline boxes, plus one-way jump links between the separate parts
// of the mesh. Loaded from maps/<map>/navmesh.json when a game scene starts; read-only afterwards.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/app/system.hpp"

namespace brickfire::navmesh {

// A one-way passage from the polygon that holds it to polygon `to`, through the portal a..b
// (world space, metres). A jump link has a = b = its landing point.
struct NavLink {
    uint64_t to = 0;
    glm::vec3 a{};
    glm::vec3 b{};
};

struct NavPolygon {
    std::vector<glm::vec3> verts;  // outline, world space
    std::vector<NavLink> links;    // the file's links, then jump links
    glm::vec3 center{};            // mean of `verts`; not a number when there are none
};

// One link as the path search reads it: the target and the portal's midpoint (a + b) * 0.5.
struct IndexedLink {
    uint32_t to = 0;
    glm::vec3 middle{};
    bool operator==(const IndexedLink&) const = default;
};

// Every polygon's links in one flat list, polygon by polygon in link order, so that the path
// search walks contiguous memory and never recomputes a portal midpoint.
struct NavLinkIndex {
    std::vector<uint32_t> first;  // polygon i's links are links[first[i]] up to links[first[i + 1]]
    std::vector<IndexedLink> links;
    bool operator==(const NavLinkIndex&) const = default;
};

// Resource. Empty (no path finding) when the map has no readable navigation mesh.
struct NavMesh {
    std::vector<NavPolygon> polygons;  // link targets index this list
    bool jumps_enabled = false;        // the map has trampoline boxes, so jump links were made
    // Derived from `polygons` by load_navmesh_from once they are final; code that changes them
    // afterwards sets it anew (index_links) or clears it. A mesh whose index does not cover its
    // polygon count (one built by hand) is indexed afresh by each path search.
    NavLinkIndex link_index;
};

// Reads and builds the navigation mesh of `map`, logging what the loading did or why it failed.
NavMesh load_navmesh_from(const std::filesystem::path& data_dir, std::string_view map);

// Game scene PreStartup: inserts `load_navmesh_from` for `DataDir` and `CurrentMap`.
void load_navmesh(engine::app::Sys& sys);

}  // namespace brickfire::navmesh
