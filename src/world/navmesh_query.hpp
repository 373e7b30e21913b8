#pragma once
// Read-only queries over the navigation mesh for the bots: the polygon under a point, a point moved
// onto the mesh, and a walkable path (A* over polygons through portal midpoints, then string
// pulling through shrunk portals). They keep no state of their own: any number of callers may use
// them at once, each path search with its own `PathSearch`.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "src/world/navmesh.hpp"
#include "src/world/navmesh_search.hpp"

namespace brickfire::navmesh {

// The polygon under `p`: among those whose outline holds p and whose centre height is within 3 m,
// the one nearest in height; else the one with the nearest centre if within 3 m; else none.
std::optional<size_t> polygon_at(std::span<const NavPolygon> polygons, const glm::vec3& p);

// `p` moved onto the mesh: at the centre height of the polygon under it, or else to the nearest
// polygon centre. None only when the mesh has no polygons.
std::optional<glm::vec3> snap_to_navmesh(const NavMesh& mesh, const glm::vec3& p);

// The waypoints after `from` up to and including `to`; none when either end is off the mesh or no
// path is found within the search's budget. Runs in `search`'s records, which callers that search
// often keep (one per caller) so that a search allocates nothing sized to the mesh.
std::optional<std::vector<glm::vec3>> find_path(const NavMesh& mesh, const glm::vec3& from, const glm::vec3& to,
                                                PathSearch& search);

// The same path, searched in records of its own.
std::optional<std::vector<glm::vec3>> find_path(const NavMesh& mesh, const glm::vec3& from, const glm::vec3& to);

// A portal reduced to the horizontal plane (x, z) and pulled in from both ends.
struct PortalSegment {
    glm::vec2 a{};
    glm::vec2 b{};
};

// The portals (a, b) on the horizontal plane, each end pulled in by 15 % of the length, at most
// 0.4 m, so that paths keep clear of corners.
std::vector<PortalSegment> shrink_portals(std::span<const NavLink> portals);

}  // namespace brickfire::navmesh
