#pragma once
// The polygon search behind find_path (A* over polygon links through portal midpoints), the flat
// link index it walks, and the working records it reuses from one search to the next.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec3.hpp>

#include "src/world/navmesh.hpp"
#include "src/world/navmesh_open_set.hpp"

namespace brickfire::navmesh {

// The link index of `polygons`, whose link targets must be valid indices.
NavLinkIndex index_links(std::span<const NavPolygon> polygons);

// Working records of path searches, kept between calls so that a search neither allocates nor
// clears anything sized to the mesh: each polygon's record carries the number of the search that
// wrote it, and older numbers read as "not reached yet". Any mesh may be searched with it.
// Not thread-safe: one search at a time. A bot system keeps its own as local state (systems run
// one after another on one thread); threads that search at once each need their own.
class PathSearch {
public:
    // The portals from polygon s to polygon g, start side first, along the path the search has
    // when g leaves the open set; none when the open set runs dry or 20,000 polygons have been
    // expanded. `from` and `to` are the path's end points, s and g valid indices into the mesh.
    std::optional<std::vector<NavLink>> portals(const NavMesh& mesh, size_t s, size_t g, const glm::vec3& from,
                                                const glm::vec3& to);

private:
    // What the search knows of one polygon.
    struct Node {
        uint32_t search = 0;  // number of the search that wrote this record
        float cost = 0;       // path length from the start point to where the best path enters
        uint32_t parent = 0;  // polygon the best path comes from
        uint32_t link = 0;    // the link index entry it comes through, whose midpoint is the entry
    };

    const NavLinkIndex& index_of(const NavMesh& mesh);
    void begin(size_t polygon_count);
    void expand(const NavLinkIndex& index, uint32_t u, const glm::vec3& entry, const glm::vec3& to);
    std::vector<NavLink> chain(const NavMesh& mesh, const NavLinkIndex& index, size_t s, size_t g) const;

    std::vector<Node> nodes_;
    std::vector<uint8_t> changed_;  // per polygon: cost and entry differ from its last expansion
    OpenSet open_;
    uint32_t search_ = 0;     // number of the current search
    NavLinkIndex own_index_;  // for meshes that come without an index of their own
};

}  // namespace brickfire::navmesh
