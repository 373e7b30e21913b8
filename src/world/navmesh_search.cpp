#include "src/world/navmesh_search.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/fatal.hpp"

namespace brickfire::navmesh {

namespace {

constexpr uint32_t most_expansions = 20000;

float distance(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

NavLinkIndex index_links(std::span<const NavPolygon> polygons) {
    if (polygons.size() > std::numeric_limits<uint32_t>::max()) {
        engine::fatal("navigation mesh too large to index");
    }
    NavLinkIndex index;
    index.first.reserve(polygons.size() + 1);
    for (const NavPolygon& polygon : polygons) {
        index.first.push_back(static_cast<uint32_t>(index.links.size()));
        for (const NavLink& link : polygon.links) {
            if (link.to >= polygons.size()) {
                engine::fatal("navigation link target out of range");
            }
            index.links.push_back(IndexedLink{static_cast<uint32_t>(link.to), (link.a + link.b) * 0.5f});
        }
        if (index.links.size() > std::numeric_limits<uint32_t>::max()) {
            engine::fatal("navigation mesh has too many links to index");
        }
    }
    index.first.push_back(static_cast<uint32_t>(index.links.size()));
    return index;
}

const NavLinkIndex& PathSearch::index_of(const NavMesh& mesh) {
    if (mesh.link_index.first.size() == mesh.polygons.size() + 1) {
        return mesh.link_index;
    }
    own_index_ = index_links(mesh.polygons);
    return own_index_;
}

void PathSearch::begin(size_t polygon_count) {
    if (nodes_.size() < polygon_count) {
        nodes_.resize(polygon_count);
        changed_.resize(polygon_count);
    }
    // Numbers restart only after every record has been marked unreached again.
    if (search_ == std::numeric_limits<uint32_t>::max()) {
        for (Node& node : nodes_) {
            node.search = 0;
        }
        search_ = 0;
    }
    ++search_;
    open_.clear();
}

// Relaxes the links of u, entered at `entry`: every neighbour reached more cheaply through u gets
// u as its parent and a new open entry. A link back to u itself can never be cheaper, so u's
// record holds still for the whole loop.
void PathSearch::expand(const NavLinkIndex& index, uint32_t u, const glm::vec3& entry, const glm::vec3& to) {
    const float cost = nodes_[u].cost;
    const uint32_t end = index.first[u + 1];
    for (uint32_t k = index.first[u]; k < end; ++k) {
        const IndexedLink& link = index.links[k];
        Node& node = nodes_[link.to];
        const float candidate = cost + distance(entry, link.middle);
        if ((node.search != search_) | (node.cost > candidate)) {
            node = Node{search_, candidate, u, k};
            changed_[link.to] = 1;
            open_.push(candidate + distance(link.middle, to), link.to);
        }
    }
}

std::vector<NavLink> PathSearch::chain(const NavMesh& mesh, const NavLinkIndex& index, size_t s, size_t g) const {
    std::vector<NavLink> portals;
    for (size_t at = g; at != s; at = nodes_[at].parent) {
        if (portals.size() >= mesh.polygons.size()) {
            engine::fatal("navigation path parents form a loop");
        }
        const Node& node = nodes_[at];
        portals.push_back(mesh.polygons[node.parent].links[node.link - index.first[node.parent]]);
    }
    std::reverse(portals.begin(), portals.end());
    return portals;
}

std::optional<std::vector<NavLink>> PathSearch::portals(const NavMesh& mesh, size_t s, size_t g, const glm::vec3& from,
                                                        const glm::vec3& to) {
    const NavLinkIndex& index = index_of(mesh);
    begin(mesh.polygons.size());
    nodes_[s] = Node{search_, 0.0f, 0, 0};
    changed_[s] = 1;
    open_.push(0.0f, static_cast<uint32_t>(s));
    uint32_t expanded = 0;
    while (!open_.empty()) {
        const uint32_t u = open_.pop();
        if (u == g) {
            return chain(mesh, index, s, g);
        }
        if (expanded == most_expansions) {
            return std::nullopt;
        }
        ++expanded;
        // An outdated entry expands the polygon again with its current cost and entry point; when
        // those are the ones it was expanded with, no neighbour can improve, so only the count
        // changes. The start is never improved on (no path to it is shorter than nothing), so
        // its entry stays the start point.
        if (changed_[u]) {
            changed_[u] = 0;
            expand(index, u, u == s ? from : index.links[nodes_[u].link].middle, to);
        }
    }
    return std::nullopt;
}

}  // namespace brickfire::navmesh
