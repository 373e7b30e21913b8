/*
 * Runs a table of path strings through resolve_asset_path with the root /data and checks either
 * the refusal or the cleaned relative path, full path and extension.
 */
#include "engine/asset/asset_path.hpp"

#include <gtest/gtest.h>

namespace engine::asset {
namespace {

struct PathCase {
    const char* given;
    const char* relative;  // null: refused
    const char* extension;
};

class AssetPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(AssetPath, StaysUnderTheRoot) {
    const PathCase& c = GetParam();
    auto resolved = resolve_asset_path("/data", c.given);
    // A refused path has no value to look at, so the row's extension goes unused.
    if (c.relative == nullptr) {
        EXPECT_FALSE(resolved.ok()) << c.given;
        return;
    }
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    EXPECT_EQ(resolved->relative, c.relative);
    EXPECT_EQ(resolved->full, std::filesystem::path("/data") / c.relative);
    EXPECT_EQ(resolved->extension, c.extension);
}

// In "./ui//x/../y.PNG" the dot and the doubled slash vanish and "x/.." cancels out, leaving
// "ui/y.PNG". The name keeps its case, while the extension is lowered. "maps/.." and "maps/" stay
// within the root but are refused as well, since neither ends in a file name.
INSTANTIATE_TEST_SUITE_P(Cases, AssetPath,
                         ::testing::Values(PathCase{"maps/a/map.gltf", "maps/a/map.gltf", "gltf"},
                                           PathCase{"./ui//x/../y.PNG", "ui/y.PNG", "png"}, PathCase{"a/../b", "b", ""},
                                           PathCase{"", nullptr, ""}, PathCase{"/etc/passwd", nullptr, ""},
                                           PathCase{"../secret.png", nullptr, ""},
                                           PathCase{"maps/../../secret.png", nullptr, ""},
                                           PathCase{"maps/..", nullptr, ""}, PathCase{"maps/", nullptr, ""}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace engine::asset
