#pragma once
// Fragment shaders of custom materials, compiled to SPIR-V at build time by the module that owns
// them and registered here by name (a resource). See CustomMaterial3d for what they can read.

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine::render {

struct CustomShaders {
    std::unordered_map<std::string, std::vector<uint32_t>> fragments;

    // Registers the fragment shader `name`; the first registration of a name stays (the GPU
    // keeps the module it made from it).
    void add(std::string name, std::span<const uint32_t> spirv) {
        fragments.try_emplace(std::move(name), spirv.begin(), spirv.end());
    }
};

}  // namespace engine::render
