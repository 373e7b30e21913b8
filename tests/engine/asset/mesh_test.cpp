/*
 * Checks a mesh's bounding box, its index access and its validation, mostly on one small triangle.
 * That triangle has no normals or weights and still validates, so an empty attribute counts as
 * absent.
 */
#include "engine/asset/mesh.hpp"

#include <gtest/gtest.h>

namespace engine::asset {
namespace {

Mesh triangle() {
    Mesh mesh;
    mesh.positions = {{-1, 0, 2}, {3, -4, 0}, {0, 5, -6}};
    mesh.indices = std::vector<uint16_t>{0, 1, 2};
    return mesh;
}

TEST(Mesh, BoxSpansEveryPosition) {
    // Each corner mixes values from several vertices; the lowest x, y and z (-1, -4, -6) come from
    // three different ones.
    EXPECT_EQ(triangle().compute_aabb(), (Aabb{{-1, -4, -6}, {3, 5, 2}}));
    EXPECT_FALSE(Mesh{}.compute_aabb().has_value());
}

TEST(Mesh, IndicesReadTheSameInBothWidths) {
    Mesh mesh = triangle();
    // 70000 does not fit in 16 bits and would come back as 4464 if narrowed.
    mesh.indices = std::vector<uint32_t>{2, 0, 1, 70000};
    EXPECT_EQ(mesh.index_count(), 4u);
    EXPECT_EQ(mesh.index(3), 70000u);
    EXPECT_EQ(Mesh{}.index_count(), 0u);
}

TEST(Mesh, ValidationNamesTheBadAttributeOrIndex) {
    EXPECT_TRUE(triangle().validate().ok());

    Mesh short_normals = triangle();
    short_normals.normals = {{0, 1, 0}, {0, 1, 0}};
    ASSERT_FALSE(short_normals.validate().ok());
    EXPECT_EQ(short_normals.validate().error(), "normals has 2 values for 3 vertices");

    Mesh long_weights = triangle();
    long_weights.weights.assign(4, glm::vec4(1, 0, 0, 0));
    EXPECT_FALSE(long_weights.validate().ok());

    Mesh past_end = triangle();
    // Valid values are 0 to 2. The "index 2" in the message is the position in the list, and 3 is
    // the value found there.
    past_end.indices = std::vector<uint32_t>{0, 1, 3};
    ASSERT_FALSE(past_end.validate().ok());
    EXPECT_EQ(past_end.validate().error(), "index 2 is 3, past the 3 vertices");
}

}  // namespace
}  // namespace engine::asset
