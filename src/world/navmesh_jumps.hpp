#pragma once
// Jump links: one-way links from the open edges of each separate part of the navigation mesh to
// polygons of other parts that a jumping bot reaches.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "src/world/navmesh.hpp"

namespace brickfire::navmesh {

// The part number of every polygon: seeds in index order, each flooding along links in their
// stored direction; a polygon keeps the first part that reaches it.
std::vector<uint32_t> mesh_parts(const std::vector<NavPolygon>& polygons);

// Appends jump links to `polygons` under gravity `gravity` (m/s^2, positive) and returns how many
// were made. Adds nothing when the mesh has fewer than two parts.
size_t add_jump_links(std::vector<NavPolygon>& polygons, float gravity);

}  // namespace brickfire::navmesh
