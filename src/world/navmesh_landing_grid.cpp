#include "src/world/navmesh_landing_grid.hpp"

#include <algorithm>
#include <cmath>

#include <glm/vec2.hpp>

#include "engine/base/numeric.hpp"

namespace brickfire::navmesh {

namespace {

// How far outside its vertex bounds the outline test of an ordinary polygon can still hold a
// point (ignored near-zero edge values, rounding): a fixed part and a part that grows with the
// coordinates' magnitude.
constexpr float bounds_margin = 0.05f;  // m
constexpr float bounds_margin_scale = 1e-4f;
constexpr float shortest_ordinary_edge = 0.01f;  // m; zero-length edges are harmless
constexpr float least_ordinary_area = 1e-4f;     // m^2
constexpr float least_corner_sine = 0.01f;       // sharper spikes make a sliver
constexpr size_t most_cells_per_polygon = 64;

struct Bounds {
    float min_x, min_z, max_x, max_z;
};

Bounds bounds_of(const std::vector<glm::vec3>& verts) {
    Bounds b{verts[0].x, verts[0].z, verts[0].x, verts[0].z};
    for (const glm::vec3& v : verts) {
        b.min_x = std::min(b.min_x, v.x);
        b.min_z = std::min(b.min_z, v.z);
        b.max_x = std::max(b.max_x, v.x);
        b.max_z = std::max(b.max_z, v.z);
    }
    const float magnitude = std::max({std::fabs(b.min_x), std::fabs(b.min_z), std::fabs(b.max_x), std::fabs(b.max_z)});
    const float margin = bounds_margin + bounds_margin_scale * magnitude;
    return Bounds{b.min_x - margin, b.min_z - margin, b.max_x + margin, b.max_z + margin};
}

// A convex outline with finite vertices, real area, no very short edges and no needle corners:
// its outline test holds no point beyond its bounds and the margin.
bool is_ordinary(const std::vector<glm::vec3>& verts) {
    if (verts.size() < 3) {
        return false;
    }
    bool left = false;
    bool right = false;
    float twice_area = 0;
    const size_t n = verts.size();
    for (size_t k = 0; k < n; ++k) {
        const glm::vec3& a = verts[k];
        const glm::vec3& b = verts[(k + 1) % n];
        const glm::vec3& c = verts[(k + 2) % n];
        if (!std::isfinite(a.x) || !std::isfinite(a.z)) {
            return false;
        }
        const glm::vec2 e1(b.x - a.x, b.z - a.z);
        const glm::vec2 e2(c.x - b.x, c.z - b.z);
        const float l1 = std::sqrt(e1.x * e1.x + e1.y * e1.y);
        const float l2 = std::sqrt(e2.x * e2.x + e2.y * e2.y);
        if (l1 > 0 && l1 < shortest_ordinary_edge) {
            return false;
        }
        const float cross = e1.x * e2.y - e1.y * e2.x;
        const float dot = e1.x * e2.x + e1.y * e2.y;
        if (l1 > 0 && l2 > 0 && dot < 0 && std::fabs(cross) < least_corner_sine * l1 * l2) {
            return false;
        }
        if (cross > 0) {
            left = true;
        } else if (cross < 0) {
            right = true;
        }
        twice_area += a.x * b.z - b.x * a.z;
    }
    return !(left && right) && std::fabs(twice_area) >= 2 * least_ordinary_area;
}

}  // namespace

LandingGrid::LandingGrid(const std::vector<NavPolygon>& polygons)
    : polygon_count_(static_cast<uint32_t>(polygons.size())) {
    float extent_sum = 0;
    size_t ordinary = 0;
    for (const NavPolygon& polygon : polygons) {
        if (is_ordinary(polygon.verts)) {
            const Bounds b = bounds_of(polygon.verts);
            extent_sum += std::max(b.max_x - b.min_x, b.max_z - b.min_z);
            ++ordinary;
        }
    }
    if (ordinary > 0) {
        cell_size_ = std::clamp(extent_sum / static_cast<float>(ordinary), 0.5f, 100.0f);
    }
    for (size_t i = 0; i < polygons.size(); ++i) {
        file(static_cast<uint32_t>(i), polygons[i]);
    }
}

void LandingGrid::file(uint32_t index, const NavPolygon& polygon) {
    // Without vertices the centre is not a number and no landing test succeeds.
    if (polygon.verts.empty()) {
        return;
    }
    if (!is_ordinary(polygon.verts)) {
        everywhere_.push_back(index);
        return;
    }
    const Bounds b = bounds_of(polygon.verts);
    const int64_t x0 = cell_of(b.min_x), x1 = cell_of(b.max_x);
    const int64_t z0 = cell_of(b.min_z), z1 = cell_of(b.max_z);
    if (static_cast<uint64_t>(x1 - x0 + 1) * static_cast<uint64_t>(z1 - z0 + 1) > most_cells_per_polygon) {
        everywhere_.push_back(index);
        return;
    }
    for (int64_t cx = x0; cx <= x1; ++cx) {
        for (int64_t cz = z0; cz <= z1; ++cz) {
            cells_[(static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cz)].push_back(
                index);
        }
    }
}

int32_t LandingGrid::cell_of(float coordinate) const {
    return engine::saturating_cast<int32_t>(std::floor(coordinate / cell_size_));
}

uint64_t LandingGrid::key(float x, float z) const {
    return (static_cast<uint64_t>(static_cast<uint32_t>(cell_of(x))) << 32) | static_cast<uint32_t>(cell_of(z));
}

}  // namespace brickfire::navmesh
