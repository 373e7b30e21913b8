#pragma once
// The sample model with its pictures in a fresh folder, and an app whose asset root is that folder,
// with the asset, math and scene plugins.

#include "engine/app/app.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/math/plugin.hpp"
#include "engine/scene/scene_plugin.hpp"
#include "tests/engine/scene/sample_model.hpp"

namespace engine::scene::testing {

struct SceneApp {
    SceneApp() {
        folder.put("models/checker tex.png", solid_png(2, 2, {10, 20, 30, 255}));
        folder.put("models/normal.png", solid_png(1, 1, {128, 128, 255, 255}));
        model_writer().write(folder, "models/model.gltf", "model.bin");
        app.add_plugin("engine::asset", asset::asset_plugin({.root = folder.path(), .worker_count = 2}));
        app.add_plugin("engine::math", math::math_plugin);
        app.add_plugin("engine::scene", scene_plugin);
    }

    engine::testing::TempFolder folder;
    app::App app;
};

}  // namespace engine::scene::testing
