#include "src/world/navmesh_jumps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>

#include <glm/vec2.hpp>

#include "src/world/navmesh_landing_grid.hpp"
#include "src/world/navmesh_outline.hpp"

namespace brickfire::navmesh {

namespace {

constexpr uint32_t unassigned = std::numeric_limits<uint32_t>::max();

// Jump model of the bots: upward speed 5 m/s; horizontal speed 7 m/s at 85 %, of which 80 % counts.
constexpr float jump_speed = 5.0f;
constexpr float jump_run_speed = 5.9500003f;  // 7 * 0.85 in 32-bit floats
constexpr float jump_reach_share = 0.8f;
constexpr float lowest_landing = -8.0f;        // m below the edge
constexpr float linked_edge_distance = 0.15f;  // m from a portal's middle to the edge
constexpr float shortest_jump_edge = 0.5f;     // m
constexpr int probe_count = 12;
constexpr float probe_step = 0.75f;     // m between probes
constexpr float landing_margin = 0.6f;  // m the landing lies beyond the probe

struct Jump {
    size_t from;
    NavLink link;
};

// True when an existing portal of `polygon` lies on the edge u..w (horizontally).
bool edge_is_linked(const NavPolygon& polygon, const glm::vec3& u, float dx, float dz, float d) {
    for (const NavLink& link : polygon.links) {
        const float mx = (link.a.x + link.b.x) * 0.5f;
        const float mz = (link.a.z + link.b.z) * 0.5f;
        const float t = std::clamp(((mx - u.x) * dx + (mz - u.z) * dz) / d, 0.0f, 1.0f);
        const float ox = u.x + dx * t - mx;
        const float oz = u.z + dz * t - mz;
        if (std::sqrt(ox * ox + oz * oz) < linked_edge_distance) {
            return true;
        }
    }
    return false;
}

// The horizontal unit normal of the edge pointing away from the polygon's centre; zero when the
// edge has no usable direction.
glm::vec2 outward_normal(const NavPolygon& polygon, const glm::vec3& mid, float dx, float dz) {
    const float length = std::sqrt(dz * dz + dx * dx);
    glm::vec2 n(0.0f);
    if (length > 0 && std::isfinite(length)) {
        n = glm::vec2(dz / length, -dx / length);
    }
    if ((mid.x - polygon.center.x) * n.x + (mid.z - polygon.center.z) * n.y < 0) {
        n = -n;
    }
    return n;
}

// True when a jump from height `from_y` covers `need` metres and lands on `target`'s height.
bool within_reach(const NavPolygon& target, float from_y, float need, float gravity) {
    const float dy = target.center.y - from_y;
    if (!(dy > lowest_landing)) {
        return false;
    }
    const float q = jump_speed * jump_speed - 2.0f * gravity * dy;
    if (!(q >= 0)) {
        return false;
    }
    return ((std::sqrt(q) + jump_speed) * jump_run_speed) / gravity * jump_reach_share >= need;
}

class JumpFinder {
public:
    JumpFinder(const std::vector<NavPolygon>& polygons, std::vector<uint32_t> parts, float gravity)
        : polygons_(polygons), parts_(std::move(parts)), grid_(polygons), gravity_(gravity) {}

    // The jump from edge u..w of polygon `from`, if a landing polygon of another part is in reach.
    std::optional<Jump> from_edge(size_t from, const glm::vec3& u, const glm::vec3& w) const {
        const NavPolygon& polygon = polygons_[from];
        const float dx = w.x - u.x;
        const float dz = w.z - u.z;
        const float d = std::max(dx * dx + dz * dz, 0.000001f);
        if (edge_is_linked(polygon, u, dx, dz, d)) {
            return std::nullopt;
        }
        const float dy = w.y - u.y;
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < shortest_jump_edge) {
            return std::nullopt;
        }
        const glm::vec3 mid = (u + w) * 0.5f;
        const glm::vec2 n = outward_normal(polygon, mid, dx, dz);
        for (int i = 1; i <= probe_count; ++i) {
            const float s = probe_step * static_cast<float>(i);
            const float need = s + landing_margin;
            const auto lands = [&](uint32_t j) {
                return parts_[j] != parts_[from] && within_reach(polygons_[j], mid.y, need, gravity_) &&
                       outline_holds(polygons_[j].verts, mid.x + n.x * s, mid.z + n.y * s);
            };
            if (const std::optional<uint32_t> target = grid_.first(mid.x + n.x * s, mid.z + n.y * s, lands)) {
                const glm::vec3 landing(mid.x + n.x * need, polygons_[*target].center.y, mid.z + n.y * need);
                return Jump{from, NavLink{*target, landing, landing}};
            }
        }
        return std::nullopt;
    }

private:
    const std::vector<NavPolygon>& polygons_;
    std::vector<uint32_t> parts_;
    LandingGrid grid_;
    float gravity_;
};

}  // namespace

std::vector<uint32_t> mesh_parts(const std::vector<NavPolygon>& polygons) {
    std::vector<uint32_t> parts(polygons.size(), unassigned);
    uint32_t next = 0;
    std::vector<size_t> stack;
    for (size_t seed = 0; seed < polygons.size(); ++seed) {
        if (parts[seed] != unassigned) {
            continue;
        }
        parts[seed] = next;
        stack.push_back(seed);
        while (!stack.empty()) {
            const size_t at = stack.back();
            stack.pop_back();
            for (const NavLink& link : polygons[at].links) {
                if (parts[link.to] == unassigned) {
                    parts[link.to] = next;
                    stack.push_back(link.to);
                }
            }
        }
        ++next;
    }
    return parts;
}

size_t add_jump_links(std::vector<NavPolygon>& polygons, float gravity) {
    std::vector<uint32_t> parts = mesh_parts(polygons);
    if (parts.empty() || *std::max_element(parts.begin(), parts.end()) == 0) {
        return 0;
    }
    std::vector<Jump> jumps;
    {
        const JumpFinder finder(polygons, std::move(parts), gravity);
        for (size_t p = 0; p < polygons.size(); ++p) {
            const std::vector<glm::vec3>& verts = polygons[p].verts;
            for (size_t k = 0; k < verts.size(); ++k) {
                if (std::optional<Jump> jump = finder.from_edge(p, verts[k], verts[(k + 1) % verts.size()])) {
                    jumps.push_back(*jump);
                }
            }
        }
    }
    for (const Jump& jump : jumps) {
        polygons[jump.from].links.push_back(jump.link);
    }
    return jumps.size();
}

}  // namespace brickfire::navmesh
