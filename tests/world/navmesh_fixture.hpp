#pragma once
// Navigation meshes for tests: axis-aligned rectangles, links along shared edges, fields joined by
// jumps, a star that uses up the search budget, and the navmesh.json text of a polygon list.

#include <string>
#include <vector>

#include "src/core/json_writer.hpp"
#include "src/world/json_geometry.hpp"
#include "src/world/navmesh_file.hpp"
#include "src/world/navmesh_jumps.hpp"

namespace brickfire::navmesh::testing {

// The rectangle [x0, x1] x [z0, z1] at height y, wound counter-clockwise seen from above.
inline NavPolygon rect(float x0, float z0, float x1, float z1, float y = 0) {
    NavPolygon polygon;
    polygon.verts = {{x0, y, z0}, {x0, y, z1}, {x1, y, z1}, {x1, y, z0}};
    polygon.center = {(x0 + x1) * 0.5f, y, (z0 + z1) * 0.5f};
    return polygon;
}

// Links i and j both ways through the portal a..b.
inline void link_both(std::vector<NavPolygon>& polygons, size_t i, size_t j, glm::vec3 a, glm::vec3 b) {
    polygons[i].links.push_back(NavLink{j, a, b});
    polygons[j].links.push_back(NavLink{i, a, b});
}

// A row of unit squares along x from x = 0 at height 0, each linked both ways to the next.
inline std::vector<NavPolygon> strip(size_t count) {
    std::vector<NavPolygon> polygons;
    for (size_t i = 0; i < count; ++i) {
        polygons.push_back(rect(static_cast<float>(i), 0, static_cast<float>(i + 1), 1));
        if (i > 0) {
            const float x = static_cast<float>(i);
            link_both(polygons, i - 1, i, {x, 0, 0}, {x, 0, 1});
        }
    }
    return polygons;
}

// A `columns` x `rows` field of unit squares from (x0, 0) along x and z at height 0, each linked
// both ways to its neighbours; appended to `polygons`.
inline void add_field(std::vector<NavPolygon>& polygons, size_t columns, size_t rows, float x0) {
    for (size_t r = 0; r < rows; ++r) {
        for (size_t c = 0; c < columns; ++c) {
            const float x = x0 + static_cast<float>(c), z = static_cast<float>(r);
            const size_t at = polygons.size();
            polygons.push_back(rect(x, z, x + 1, z + 1));
            if (c > 0) {
                link_both(polygons, at - 1, at, {x, 0, z}, {x, 0, z + 1});
            }
            if (r > 0) {
                link_both(polygons, at - columns, at, {x, 0, z}, {x + 1, 0, z});
            }
        }
    }
}

// Two 50 x 50 fields (see add_field) at x = 0 and x = 52, joined only by jump links made under
// gravity 9.81 m/s^2.
inline NavMesh two_fields() {
    NavMesh mesh;
    add_field(mesh.polygons, 50, 50, 0);
    add_field(mesh.polygons, 50, 50, 52);
    add_jump_links(mesh.polygons, 9.81f);
    return mesh;
}

// The start links to `leaves` dead ends whose portals lie on the straight line to the goal, and
// to the goal's polygon through a far detour: every dead end leaves the open set before the goal.
inline NavMesh star(size_t leaves) {
    NavMesh mesh;
    mesh.polygons = {rect(0, 0, 1, 1), rect(10, 0, 11, 1)};
    mesh.polygons[0].links.push_back(NavLink{1, {5, 0, 20}, {5, 0, 20}});
    for (size_t i = 0; i < leaves; ++i) {
        mesh.polygons[0].links.push_back(NavLink{mesh.polygons.size(), {5, 0, 0.5f}, {5, 0, 0.5f}});
        mesh.polygons.emplace_back();  // no outline: never under a point
    }
    return mesh;
}

// navmesh.json for `polygons`: every polygon with vertices of its own.
inline std::string nav_json(const std::vector<NavPolygon>& polygons) {
    NavFile file;
    for (const NavPolygon& polygon : polygons) {
        std::vector<uint64_t> indices;
        for (const glm::vec3& v : polygon.verts) {
            indices.push_back(file.verts.size());
            file.verts.push_back(v);
        }
        file.polys.push_back(indices);
        file.links.push_back(polygon.links);
    }
    return json::write(file);
}

}  // namespace brickfire::navmesh::testing
