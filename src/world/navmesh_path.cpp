#include <algorithm>
#include <bit>
#include <functional>
#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>

#include "engine/base/fatal.hpp"
#include "src/world/navmesh_query.hpp"

namespace brickfire::navmesh {

namespace {

constexpr uint32_t most_expansions = 20000;
constexpr float crossing_tolerance = 0.0001f;
constexpr float parallel_limit = 1e-9f;

float distance(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// What the search knows of one polygon.
struct Node {
    float cost = 0;            // path length from the start point to `entry`
    glm::vec3 entry{};         // where the best path enters the polygon
    uint32_t parent = 0;       // polygon the best path comes from
    uint32_t parent_link = 0;  // index of the link taken in `parent`
    bool reached = false;
    bool changed = false;  // cost and entry differ from the last expansion (or there was none)
};

// An open-set entry as one number: f in the high half (its bits order like the value, as f is
// never negative; a value that is no number sorts last) and the polygon index in the low half,
// so that equal f leave the set lower index first.
uint64_t open_entry(float f, size_t polygon) {
    const float key = std::isnan(f) ? std::numeric_limits<float>::infinity() : f;
    return (static_cast<uint64_t>(std::bit_cast<uint32_t>(key)) << 32) | static_cast<uint32_t>(polygon);
}

// Relaxes the links of u: every neighbour reached more cheaply through u's entry point gets u as
// its parent and a new open entry.
void expand(const NavMesh& mesh, size_t u, const glm::vec3& to, std::vector<Node>& nodes,
            std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>>& open) {
    const std::vector<NavLink>& links = mesh.polygons[u].links;
    for (size_t k = 0; k < links.size(); ++k) {
        const size_t v = links[k].to;
        if (v >= nodes.size()) {
            engine::fatal("navigation link target out of range");
        }
        const glm::vec3 m = (links[k].a + links[k].b) * 0.5f;
        const float candidate = nodes[u].cost + distance(nodes[u].entry, m);
        if (!nodes[v].reached || nodes[v].cost > candidate) {
            nodes[v] = Node{candidate, m, static_cast<uint32_t>(u), static_cast<uint32_t>(k), true, true};
            open.push(open_entry(candidate + distance(m, to), v));
        }
    }
}

// A* from s to g over polygon links through portal midpoints; the search state when g leaves the
// open set, none when the open set runs dry or the expansion budget is spent.
std::optional<std::vector<Node>> search(const NavMesh& mesh, size_t s, size_t g, const glm::vec3& from,
                                        const glm::vec3& to) {
    std::vector<Node> nodes(mesh.polygons.size());
    nodes[s] = Node{0.0f, from, 0, 0, true, true};
    std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>> open;
    open.push(open_entry(0.0f, s));
    uint32_t expanded = 0;
    while (!open.empty()) {
        const size_t u = static_cast<uint32_t>(open.top());
        open.pop();
        if (u == g) {
            return nodes;
        }
        if (expanded == most_expansions) {
            return std::nullopt;
        }
        ++expanded;
        // An outdated entry expands the polygon again with its current cost and entry point; when
        // those are the ones it was expanded with, no neighbour can improve, so only the count
        // changes.
        if (nodes[u].changed) {
            nodes[u].changed = false;
            expand(mesh, u, to, nodes, open);
        }
    }
    return std::nullopt;
}

// The portals from the start polygon to the goal polygon, start side first.
std::vector<NavLink> portal_chain(const NavMesh& mesh, const std::vector<Node>& nodes, size_t s, size_t g) {
    std::vector<NavLink> portals;
    for (size_t at = g; at != s; at = nodes[at].parent) {
        if (portals.size() >= nodes.size()) {
            engine::fatal("navigation path parents form a loop");
        }
        portals.push_back(mesh.polygons[nodes[at].parent].links[nodes[at].parent_link]);
    }
    std::reverse(portals.begin(), portals.end());
    return portals;
}

// True when the segment cur -> p crosses the portal segment q, with a little tolerance at the ends.
bool crosses(const glm::vec2& cur, const glm::vec2& p, const PortalSegment& q) {
    const glm::vec2 d = p - cur;
    const glm::vec2 e = q.b - q.a;
    const glm::vec2 w = q.a - cur;
    const float den = d.x * e.y - d.y * e.x;
    if (std::fabs(den) < parallel_limit) {
        return false;
    }
    const float t = (w.x * e.y - w.y * e.x) / den;
    const float u = (w.x * d.y - w.y * d.x) / den;
    return -crossing_tolerance <= t && t <= 1 + crossing_tolerance && -crossing_tolerance <= u &&
           u <= 1 + crossing_tolerance;
}

// Keeps from the centre line (portal midpoints, then the goal) only the points where the path
// must turn: from each kept point, the farthest centre-line point seen through every portal
// between them.
std::vector<glm::vec3> pull_string(const glm::vec3& from, const std::vector<glm::vec3>& centre_line,
                                   const std::vector<PortalSegment>& portals) {
    std::vector<glm::vec3> waypoints;
    glm::vec2 cur(from.x, from.z);
    size_t i = 0;
    while (i < centre_line.size()) {
        size_t best = i;
        for (size_t j = i; j < centre_line.size(); ++j) {
            const glm::vec2 target(centre_line[j].x, centre_line[j].z);
            bool visible = true;
            for (size_t k = i; k < j && visible; ++k) {
                visible = crosses(cur, target, portals[k]);
            }
            if (visible) {
                best = j;
            }
        }
        waypoints.push_back(centre_line[best]);
        cur = glm::vec2(centre_line[best].x, centre_line[best].z);
        i = best + 1;
    }
    return waypoints;
}

}  // namespace

std::optional<std::vector<glm::vec3>> find_path(const NavMesh& mesh, const glm::vec3& from, const glm::vec3& to) {
    const std::optional<size_t> s = polygon_at(mesh.polygons, from);
    const std::optional<size_t> g = polygon_at(mesh.polygons, to);
    if (!s || !g) {
        return std::nullopt;
    }
    if (*s == *g) {
        return std::vector<glm::vec3>{to};
    }
    const std::optional<std::vector<Node>> nodes = search(mesh, *s, *g, from, to);
    if (!nodes) {
        return std::nullopt;
    }
    const std::vector<NavLink> portals = portal_chain(mesh, *nodes, *s, *g);
    std::vector<glm::vec3> centre_line;
    centre_line.reserve(portals.size() + 1);
    for (const NavLink& portal : portals) {
        centre_line.push_back((portal.a + portal.b) * 0.5f);
    }
    centre_line.push_back(to);
    return pull_string(from, centre_line, shrink_portals(portals));
}

}  // namespace brickfire::navmesh
