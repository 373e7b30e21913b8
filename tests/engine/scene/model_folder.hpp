#pragma once
// A temporary folder with the pictures the shared model names, and a load context to load it into.

#include <gtest/gtest.h>

#include "engine/asset/load_context.hpp"
#include "tests/engine/scene/sample_model.hpp"

namespace engine::scene::testing {

class ModelFolder : public ::testing::Test {
protected:
    void SetUp() override {
        folder.put("models/checker tex.png", solid_png(2, 2, {10, 20, 30, 255}));
        folder.put("models/normal.png", solid_png(1, 1, {128, 128, 255, 255}));
    }

    engine::testing::TempFolder folder;
    asset::LoadContext context;
};

}  // namespace engine::scene::testing
