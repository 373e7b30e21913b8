/*
 * Gives access to the embedded shader code as spans of 32-bit words that callers neither own nor
 * free, which keeps the large arrays out of the files that include this header.
 */
#pragma once
// SPIR-V of the full-screen post-process shaders, compiled at build time.

#include <cstdint>
#include <span>

namespace engine::render::post_shaders {

std::span<const uint32_t> fullscreen_vert();
std::span<const uint32_t> ssao_frag();
std::span<const uint32_t> motion_blur_frag();
std::span<const uint32_t> taa_frag();
std::span<const uint32_t> bloom_down_frag();
std::span<const uint32_t> bloom_up_frag();
std::span<const uint32_t> post_resolve_frag();
std::span<const uint32_t> fxaa_frag();
std::span<const uint32_t> smaa_edges_frag();
std::span<const uint32_t> smaa_weights_frag();
std::span<const uint32_t> smaa_blend_frag();

}  // namespace engine::render::post_shaders
