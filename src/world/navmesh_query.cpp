#include "src/world/navmesh_query.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "src/world/navmesh_outline.hpp"

namespace brickfire::navmesh {

namespace {

constexpr float holding_height = 3.0f;                // m between a point and the centre of the polygon under it
constexpr float nearest_centre_limit_squared = 9.0f;  // (3 m)^2
constexpr float portal_shrink_share = 0.15f;
constexpr float portal_shrink_limit = 0.4f;  // m

float distance_squared(const glm::vec3& a, const glm::vec3& b) {
    const glm::vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// The polygon whose outline holds p with the centre nearest p in height, within `holding_height`.
std::optional<size_t> holding_polygon(std::span<const NavPolygon> polygons, const glm::vec3& p) {
    std::optional<size_t> best;
    float best_height = holding_height;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const float height = std::fabs(polygons[i].center.y - p.y);
        if (height < best_height && outline_holds(polygons[i].verts, p.x, p.z)) {
            best = i;
            best_height = height;
            // No later polygon can be nearer in height (as for points snapped onto the mesh).
            if (best_height == 0.0f) {
                break;
            }
        }
    }
    return best;
}

// The polygon whose centre is nearest p, if its squared distance is below `limit_squared`.
std::optional<size_t> nearest_centre(std::span<const NavPolygon> polygons, const glm::vec3& p, float limit_squared) {
    std::optional<size_t> best;
    float best_squared = limit_squared;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const float squared = distance_squared(polygons[i].center, p);
        if (squared < best_squared) {
            best = i;
            best_squared = squared;
        }
    }
    return best;
}

}  // namespace

std::optional<size_t> polygon_at(std::span<const NavPolygon> polygons, const glm::vec3& p) {
    if (const std::optional<size_t> held = holding_polygon(polygons, p)) {
        return held;
    }
    return nearest_centre(polygons, p, nearest_centre_limit_squared);
}

std::optional<glm::vec3> snap_to_navmesh(const NavMesh& mesh, const glm::vec3& p) {
    if (const std::optional<size_t> held = holding_polygon(mesh.polygons, p)) {
        return glm::vec3(p.x, mesh.polygons[*held].center.y, p.z);
    }
    // However far: a bot anywhere is brought back to the mesh. Only centres that are no number
    // (outlines without vertices) can never be chosen.
    if (const std::optional<size_t> nearest =
            nearest_centre(mesh.polygons, p, std::numeric_limits<float>::infinity())) {
        return mesh.polygons[*nearest].center;
    }
    return std::nullopt;
}

std::vector<PortalSegment> shrink_portals(std::span<const NavLink> portals) {
    std::vector<PortalSegment> shrunk;
    shrunk.reserve(portals.size());
    for (const NavLink& portal : portals) {
        const glm::vec2 a(portal.a.x, portal.a.z);
        const glm::vec2 b(portal.b.x, portal.b.z);
        const glm::vec2 e = b - a;
        const float length = std::sqrt(e.x * e.x + e.y * e.y);
        glm::vec2 dir(0.0f);
        if (length > 0 && std::isfinite(length)) {
            dir = e / length;
        }
        const float r = std::min(portal_shrink_share * length, portal_shrink_limit);
        shrunk.push_back(PortalSegment{a + dir * r, b - dir * r});
    }
    return shrunk;
}

}  // namespace brickfire::navmesh
