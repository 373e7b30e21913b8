/*
 * Embeds the SPIR-V of each built-in shader as a constant array and hands it out as a read-only
 * span.
 */
#include "engine/render/shaders.hpp"

namespace engine::render::shaders {

namespace {
// The included file supplies the whole initializer, braces and all, since only the semicolon
// follows it.
constexpr uint32_t kFlatVert[] =
#include "shaders/flat.vert.inc"
    ;
constexpr uint32_t kFlatFrag[] =
#include "shaders/flat.frag.inc"
    ;
constexpr uint32_t kMeshVert[] =
#include "shaders/mesh.vert.inc"
    ;
constexpr uint32_t kPbrFrag[] =
#include "shaders/pbr.frag.inc"
    ;
constexpr uint32_t kPbrShadowedFrag[] =
#include "shaders/pbr_shadowed.frag.inc"
    ;
constexpr uint32_t kLinesVert[] =
#include "shaders/lines.vert.inc"
    ;
constexpr uint32_t kShadowVert[] =
#include "shaders/shadow.vert.inc"
    ;
constexpr uint32_t kSkyVert[] =
#include "shaders/sky.vert.inc"
    ;
constexpr uint32_t kSkyFrag[] =
#include "shaders/sky.frag.inc"
    ;
}  // namespace

// The spans point at static storage, so they stay valid for the whole run and own nothing. Their
// size counts 32-bit words; multiply by 4 for the byte size Vulkan expects.
std::span<const uint32_t> flat_vert() { return kFlatVert; }
std::span<const uint32_t> flat_frag() { return kFlatFrag; }
std::span<const uint32_t> mesh_vert() { return kMeshVert; }
std::span<const uint32_t> pbr_frag() { return kPbrFrag; }
std::span<const uint32_t> pbr_shadowed_frag() { return kPbrShadowedFrag; }
std::span<const uint32_t> lines_vert() { return kLinesVert; }
std::span<const uint32_t> shadow_vert() { return kShadowVert; }
std::span<const uint32_t> sky_vert() { return kSkyVert; }
std::span<const uint32_t> sky_frag() { return kSkyFrag; }

}  // namespace engine::render::shaders
