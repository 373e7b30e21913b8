#include <algorithm>
#include <cmath>
#include <span>

#include "src/world/navmesh_query.hpp"

namespace brickfire::navmesh {

namespace {

constexpr float crossing_tolerance = 0.0001f;
constexpr float parallel_limit = 1e-9f;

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

// True when the segment cur -> target crosses every one of `portals`.
bool seen_through(const glm::vec2& cur, const glm::vec2& target, std::span<const PortalSegment> portals) {
    return std::all_of(portals.begin(), portals.end(),
                       [&](const PortalSegment& portal) { return crosses(cur, target, portal); });
}

// Keeps from the centre line (portal midpoints, then the goal) only the points where the path
// must turn: from each kept point, the farthest centre-line point seen through every portal
// between them. Looking from the far end back, the first point seen is that one.
std::vector<glm::vec3> pull_string(const glm::vec3& from, const std::vector<glm::vec3>& centre_line,
                                   const std::vector<PortalSegment>& portals) {
    std::vector<glm::vec3> waypoints;
    glm::vec2 cur(from.x, from.z);
    size_t i = 0;
    while (i < centre_line.size()) {
        size_t best = centre_line.size() - 1;
        // Point i itself has no portal between, so it is always seen.
        while (best > i && !seen_through(cur, glm::vec2(centre_line[best].x, centre_line[best].z),
                                         std::span(portals).subspan(i, best - i))) {
            --best;
        }
        waypoints.push_back(centre_line[best]);
        cur = glm::vec2(centre_line[best].x, centre_line[best].z);
        i = best + 1;
    }
    return waypoints;
}

}  // namespace

std::optional<std::vector<glm::vec3>> find_path(const NavMesh& mesh, const glm::vec3& from, const glm::vec3& to,
                                                PathSearch& search) {
    const std::optional<size_t> s = polygon_at(mesh.polygons, from);
    const std::optional<size_t> g = polygon_at(mesh.polygons, to);
    if (!s || !g) {
        return std::nullopt;
    }
    if (*s == *g) {
        return std::vector<glm::vec3>{to};
    }
    const std::optional<std::vector<NavLink>> portals = search.portals(mesh, *s, *g, from, to);
    if (!portals) {
        return std::nullopt;
    }
    std::vector<glm::vec3> centre_line;
    centre_line.reserve(portals->size() + 1);
    for (const NavLink& portal : *portals) {
        centre_line.push_back((portal.a + portal.b) * 0.5f);
    }
    centre_line.push_back(to);
    return pull_string(from, centre_line, shrink_portals(*portals));
}

std::optional<std::vector<glm::vec3>> find_path(const NavMesh& mesh, const glm::vec3& from, const glm::vec3& to) {
    PathSearch search;
    return find_path(mesh, from, to, search);
}

}  // namespace brickfire::navmesh
