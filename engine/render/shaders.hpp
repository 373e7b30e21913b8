#pragma once
// SPIR-V of the renderer's built-in shaders, compiled at build time and embedded.

#include <cstdint>
#include <span>

namespace engine::render::shaders {

std::span<const uint32_t> flat_vert();
std::span<const uint32_t> flat_frag();
std::span<const uint32_t> mesh_vert();
std::span<const uint32_t> pbr_frag();
std::span<const uint32_t> pbr_shadowed_frag();
std::span<const uint32_t> lines_vert();
std::span<const uint32_t> shadow_vert();
std::span<const uint32_t> sky_vert();
std::span<const uint32_t> sky_frag();

}  // namespace engine::render::shaders
