/*
 * Checks the two functions that choose which part of an image a node shows, both giving pixel
 * rectangles. A missing result means that no rectangle is to be set.
 */
#include "src/ui/image_fit.hpp"

#include <gtest/gtest.h>

namespace brickfire::ngui {
namespace {

using engine::ui::Rect;

TEST(CoverRect, TheImageCoversItsNodeCentred) {
    // A 200 x 100 image in a square node keeps its full height and a 100 wide middle part, losing
    // 50 on each side.
    const struct {
        const char* name;
        glm::vec2 image, node;
        std::optional<Rect> want;
    } cases[] = {
        {"wider image", {200, 100}, {100, 100}, Rect{{50, 0}, {150, 100}}},
        {"taller image", {100, 200}, {100, 100}, Rect{{0, 50}, {100, 150}}},
        {"equal proportions take the whole image", {64, 32}, {128, 64}, Rect{{0, 0}, {64, 32}}},
        {"a node without width waits", {64, 64}, {0, 10}, std::nullopt},
        {"a node without height waits", {64, 64}, {10, 0}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(cover_rect(test.image, test.node), test.want);
    }
}

TEST(UvRect, FractionsFromTheBottomLeftBecomePixelsFromTheTopLeft) {
    // With y counted upwards, the top half starts at 0.5 and ends at 1, which becomes rows 0 to 32
    // of 64.
    const struct {
        const char* name;
        Vec4 uv;
        std::optional<Rect> want;
    } cases[] = {
        {"the whole image sets nothing", {0, 0, 1, 1}, std::nullopt},
        {"the top half", {0, 0.5f, 1, 0.5f}, Rect{{0, 0}, {64, 32}}},
        {"the bottom-right quarter", {0.5f, 0, 0.5f, 0.5f}, Rect{{32, 32}, {64, 64}}},
        {"a negative width does not mirror", {0.5f, 0, -0.5f, 1}, Rect{{0, 0}, {32, 64}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(uv_rect(test.uv, {64, 64}), test.want);
    }
}

}  // namespace
}  // namespace brickfire::ngui
