/*
 * Builds triangle meshes for a sphere, a box and a rectangle entirely on the CPU. The box and
 * rectangle are put together from flat quads by one shared helper, while the sphere is laid out as
 * a grid of rings. Indices gather in a local list that moves into the mesh at the end, so each
 * shape numbers its vertices from zero.
 */
#include "engine/render/shapes.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace engine::render {

namespace {

// Appends one quad with corners in counter-clockwise order seen from the side `normal` points to.
void add_quad(asset::Mesh& mesh, std::vector<uint32_t>& indices, const glm::vec3 (&corners)[4], glm::vec3 normal) {
    // Taken before the corners are pushed, so the indices below point at this quad's own four
    // vertices.
    const auto base = static_cast<uint32_t>(mesh.positions.size());
    // Corners run bottom left, bottom right, top right, top left, with v growing downwards.
    const glm::vec2 uvs[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    // The tangent follows growing u, so the first two corners must differ.
    const glm::vec3 tangent = glm::normalize(corners[1] - corners[0]);
    for (int i = 0; i < 4; ++i) {
        mesh.positions.push_back(corners[i]);
        mesh.normals.push_back(normal);
        mesh.uv0.push_back(uvs[i]);
        mesh.tangents.emplace_back(tangent, 1.0f);
    }
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) {
        indices.push_back(base + i);
    }
}

}  // namespace

// The grid has (stacks + 1) rings of (sectors + 1) vertices: the defaults 32 and 18 give 33 * 19 =
// 627 vertices and 32 * (2 * 18 - 2) = 1088 triangles.
asset::Mesh uv_sphere(float radius, uint32_t sectors, uint32_t stacks) {
    sectors = std::max(sectors, 3u);
    stacks = std::max(stacks, 2u);
    asset::Mesh mesh;
    std::vector<uint32_t> indices;
    const float pi = std::numbers::pi_v<float>;
    for (uint32_t i = 0; i <= stacks; ++i) {
        const float polar = pi * float(i) / float(stacks);  // 0 at +Y
        // The last column repeats the first position with u = 1 instead of 0, so the texture
        // doesn't run backwards across the seam.
        for (uint32_t j = 0; j <= sectors; ++j) {
            const float azimuth = 2.0f * pi * float(j) / float(sectors);
            const glm::vec3 n{std::sin(polar) * std::sin(azimuth), std::cos(polar),
                              std::sin(polar) * std::cos(azimuth)};
            mesh.positions.push_back(n * radius);
            mesh.normals.push_back(n);
            mesh.uv0.emplace_back(float(j) / float(sectors), float(i) / float(stacks));
            // Derived from the azimuth alone, so it stays unit length at the poles.
            mesh.tangents.emplace_back(std::cos(azimuth), 0.0f, -std::sin(azimuth), 1.0f);
        }
    }
    const uint32_t row = sectors + 1;
    for (uint32_t i = 0; i < stacks; ++i) {
        for (uint32_t j = 0; j < sectors; ++j) {
            const uint32_t a = i * row + j, b = a + row;
            // At the top pole a and a + 1 coincide, so this triangle would have no area; the
            // bottom pole drops the other one likewise.
            if (i != 0) {
                indices.insert(indices.end(), {a, b, a + 1});
            }
            if (i + 1 != stacks) {
                indices.insert(indices.end(), {a + 1, b, b + 1});
            }
        }
    }
    mesh.indices = std::move(indices);
    return mesh;
}

// Six quads make 24 vertices and 36 indices, because corners shared between faces would need a
// single normal.
asset::Mesh cuboid(glm::vec3 size) {
    const glm::vec3 h = size * 0.5f;
    asset::Mesh mesh;
    std::vector<uint32_t> indices;
    add_quad(mesh, indices, {{-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}}, {0, 0, 1});
    add_quad(mesh, indices, {{h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}}, {0, 0, -1});
    add_quad(mesh, indices, {{h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}}, {1, 0, 0});
    add_quad(mesh, indices, {{-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, h.y, -h.z}}, {-1, 0, 0});
    add_quad(mesh, indices, {{-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}}, {0, 1, 0});
    add_quad(mesh, indices, {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}}, {0, -1, 0});
    mesh.indices = std::move(indices);
    return mesh;
}

asset::Mesh rectangle(float width, float height) {
    const float x = width * 0.5f, y = height * 0.5f;
    asset::Mesh mesh;
    std::vector<uint32_t> indices;
    add_quad(mesh, indices, {{-x, -y, 0}, {x, -y, 0}, {x, y, 0}, {-x, y, 0}}, {0, 0, 1});
    mesh.indices = std::move(indices);
    return mesh;
}

}  // namespace engine::render
