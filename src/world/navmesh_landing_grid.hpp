#pragma once
// A horizontal grid over the navigation polygons, so that finding the polygon under a jump's probe
// looks at the few polygons near it instead of all of them. It answers exactly as a scan of every
// polygon in index order would: polygons whose outline test might hold points outside their
// bounds (degenerate, not convex, slivers, non-finite) and very large ones are checked at every
// probe instead of being filed in cells.

#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "src/world/navmesh.hpp"

namespace brickfire::navmesh {

class LandingGrid {
public:
    explicit LandingGrid(const std::vector<NavPolygon>& polygons);

    // The lowest polygon index near (x, z) for which `accept(index)` holds; none when no such one.
    template <typename Accept>
    std::optional<uint32_t> first(float x, float z, const Accept& accept) const {
        // A probe without a place in the grid might be held by any outline.
        if (!std::isfinite(x) || !std::isfinite(z)) {
            for (uint32_t index = 0; index < polygon_count_; ++index) {
                if (accept(index)) {
                    return index;
                }
            }
            return std::nullopt;
        }
        std::optional<uint32_t> found = first_in(everywhere_, accept);
        const auto cell = cells_.find(key(x, z));
        if (cell != cells_.end()) {
            const std::optional<uint32_t> filed = first_in(cell->second, accept);
            if (filed && (!found || *filed < *found)) {
                found = filed;
            }
        }
        return found;
    }

private:
    template <typename Accept>
    static std::optional<uint32_t> first_in(const std::vector<uint32_t>& indices, const Accept& accept) {
        for (const uint32_t index : indices) {
            if (accept(index)) {
                return index;
            }
        }
        return std::nullopt;
    }

    uint64_t key(float x, float z) const;
    int32_t cell_of(float coordinate) const;
    void file(uint32_t index, const NavPolygon& polygon);

    uint32_t polygon_count_ = 0;
    float cell_size_ = 1.0f;                                     // metres
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells_;  // ascending indices per cell
    std::vector<uint32_t> everywhere_;                           // ascending indices
};

}  // namespace brickfire::navmesh
