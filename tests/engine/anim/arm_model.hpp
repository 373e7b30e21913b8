#pragma once
// A generated glTF file for the animation tests: nodes Root > Arm > Hand and three animations,
// one per interpolation, with values easy to work out by hand.
//   0 "Linear": Hand translation (0,0,0) @0, (2,0,0) @1, (2,4,0) @2; Arm rotation identity @0,
//               90 degrees about +Y @1.
//   1 "Step":   Root scale 1 @0, 2 @1.
//   2 "Cubic":  Hand translation from (0,0,0) @0 (out-tangent (3,0,0)) to (1,0,0) @1 (in-tangent 0).

#include <cmath>
#include <string>

#include "tests/engine/scene/gltf_writer.hpp"

namespace engine::anim::testing {

using scene::testing::GltfWriter;
using scene::testing::Json;

inline void add_channel(GltfWriter& w, Json& animation, int node, const char* path, const char* interpolation,
                        const std::vector<float>& times, const std::vector<float>& values, const char* type,
                        size_t components) {
    const int input = w.floats(times, "SCALAR", 1);
    const int output = w.floats(values, type, components);
    animation["samplers"].push_back({{"input", input}, {"output", output}, {"interpolation", interpolation}});
    animation["channels"].push_back(
        {{"sampler", animation["samplers"].size() - 1}, {"target", {{"node", node}, {"path", path}}}});
}

inline void write_arm_model(const engine::testing::TempFolder& folder, const std::string& path) {
    GltfWriter w;
    const int hand = w.add("nodes", {{"name", "Hand"}, {"translation", {0, 0, 0}}});
    const int arm = w.add("nodes", {{"name", "Arm"}, {"children", {hand}}});
    const int root = w.add("nodes", {{"name", "Root"}, {"children", {arm}}});
    w.add("scenes", {{"nodes", {root}}});
    const float half = static_cast<float>(std::sqrt(0.5));

    Json linear = {{"name", "Linear"}, {"samplers", Json::array()}, {"channels", Json::array()}};
    add_channel(w, linear, hand, "translation", "LINEAR", {0, 1, 2}, {0, 0, 0, 2, 0, 0, 2, 4, 0}, "VEC3", 3);
    add_channel(w, linear, arm, "rotation", "LINEAR", {0, 1}, {0, 0, 0, 1, 0, half, 0, half}, "VEC4", 4);
    w.add("animations", linear);

    Json step = {{"name", "Step"}, {"samplers", Json::array()}, {"channels", Json::array()}};
    add_channel(w, step, root, "scale", "STEP", {0, 1}, {1, 1, 1, 2, 2, 2}, "VEC3", 3);
    w.add("animations", step);

    Json cubic = {{"name", "Cubic"}, {"samplers", Json::array()}, {"channels", Json::array()}};
    add_channel(w, cubic, hand, "translation", "CUBICSPLINE", {0, 1},
                {0, 0, 0, 0, 0, 0, 3, 0, 0, /* key 1 */ 0, 0, 0, 1, 0, 0, 0, 0, 0}, "VEC3", 3);
    w.add("animations", cubic);
    w.write(folder, path, "arm.bin");
}

}  // namespace engine::anim::testing
