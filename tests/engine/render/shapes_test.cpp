/*
 * Checks the generated sphere, cuboid and rectangle meshes for complete vertex data, outward
 * winding and exact size. One parameterised test runs the same checks on every shape, and a
 * separate one compares each sphere vertex with the radius.
 */
#include "engine/render/shapes.hpp"

#include <gtest/gtest.h>

#include <glm/glm.hpp>

namespace engine::render {
namespace {

struct ShapeCase {
    const char* name;
    asset::Mesh mesh;
    // Largest coordinate on each axis, as shapes are centred on the origin: a cuboid of {1, 2, 3}
    // gives {0.5, 1, 1.5}, and the flat rectangle has 0 in z.
    glm::vec3 half_extent;
};

class Shapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, ValidWithOutwardCounterClockwiseFaces) {
    const asset::Mesh& mesh = GetParam().mesh;
    ASSERT_TRUE(mesh.validate().ok()) << mesh.validate().error();
    // These are ASSERTs because the loop below indexes the arrays.
    ASSERT_EQ(mesh.normals.size(), mesh.vertex_count());
    ASSERT_EQ(mesh.uv0.size(), mesh.vertex_count());
    ASSERT_EQ(mesh.tangents.size(), mesh.vertex_count());
    ASSERT_GT(mesh.index_count(), 0u);
    ASSERT_EQ(mesh.index_count() % 3, 0u);
    for (size_t t = 0; t < mesh.index_count(); t += 3) {
        const glm::vec3 a = mesh.positions[mesh.index(t)], b = mesh.positions[mesh.index(t + 1)],
                        c = mesh.positions[mesh.index(t + 2)];
        // Counter-clockwise corners give a cross product towards the viewer: (0,0,0), (1,0,0),
        // (0,1,0) yield (0,0,1).
        const glm::vec3 face = glm::cross(b - a, c - a);
        // A triangle with two equal corners, as can arise at a sphere's poles, has length 0 and no
        // direction to test.
        ASSERT_GT(glm::length(face), 0.0f) << "degenerate triangle at " << t;
        // Only the sign matters, as a smooth normal on the sphere need not be parallel to the flat
        // face.
        EXPECT_GT(glm::dot(face, mesh.normals[mesh.index(t)]), 0.0f) << "triangle " << t << " winds inward";
    }
    const auto box = mesh.compute_aabb();
    ASSERT_TRUE(box.has_value());
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(box->max[axis], GetParam().half_extent[axis], 1e-5f);
        EXPECT_NEAR(box->min[axis], -GetParam().half_extent[axis], 1e-5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Generated, Shapes,
                         ::testing::Values(ShapeCase{"sphere", uv_sphere(2.0f, 16, 8), {2, 2, 2}},
                                           ShapeCase{"cuboid", cuboid({1, 2, 3}), {0.5f, 1, 1.5f}},
                                           ShapeCase{"rectangle", rectangle(4, 2), {2, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UvSphere, EveryVertexLiesOnTheSphere) {
    const asset::Mesh sphere = uv_sphere(3.0f);
    for (size_t i = 0; i < sphere.vertex_count(); ++i) {
        EXPECT_NEAR(glm::length(sphere.positions[i]), 3.0f, 1e-4f);
        // A dot product of 1 means that the unit normal points straight away from the centre.
        EXPECT_NEAR(glm::dot(glm::normalize(sphere.positions[i]), sphere.normals[i]), 1.0f, 1e-4f);
    }
}

}  // namespace
}  // namespace engine::render
