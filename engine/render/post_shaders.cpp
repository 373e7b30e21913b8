/*
 * Embeds the compiled shaders in the program as constant word arrays and hands each out through a
 * small accessor. No file is read at run time, and PostChain::init turns the spans into shader
 * modules.
 */
#include "engine/render/post_shaders.hpp"

namespace engine::render::post_shaders {

namespace {
// The included file must supply the whole initialiser, braces included. The directive needs a line
// of its own, which is why the semicolon stands alone, and the array takes its length from the
// data.
constexpr uint32_t kFullscreenVert[] =
#include "shaders/fullscreen.vert.inc"
    ;
constexpr uint32_t kSsaoFrag[] =
#include "shaders/ssao.frag.inc"
    ;
constexpr uint32_t kMotionBlurFrag[] =
#include "shaders/motion_blur.frag.inc"
    ;
constexpr uint32_t kTaaFrag[] =
#include "shaders/taa.frag.inc"
    ;
constexpr uint32_t kBloomDownFrag[] =
#include "shaders/bloom_down.frag.inc"
    ;
constexpr uint32_t kBloomUpFrag[] =
#include "shaders/bloom_up.frag.inc"
    ;
constexpr uint32_t kPostResolveFrag[] =
#include "shaders/post_resolve.frag.inc"
    ;
constexpr uint32_t kFxaaFrag[] =
#include "shaders/fxaa.frag.inc"
    ;
constexpr uint32_t kSmaaEdgesFrag[] =
#include "shaders/smaa_edges.frag.inc"
    ;
constexpr uint32_t kSmaaWeightsFrag[] =
#include "shaders/smaa_weights.frag.inc"
    ;
constexpr uint32_t kSmaaBlendFrag[] =
#include "shaders/smaa_blend.frag.inc"
    ;
}  // namespace

// The arrays have static storage, so the spans stay valid for the whole run. Their size counts
// 32-bit words, not bytes.
std::span<const uint32_t> fullscreen_vert() { return kFullscreenVert; }
std::span<const uint32_t> ssao_frag() { return kSsaoFrag; }
std::span<const uint32_t> motion_blur_frag() { return kMotionBlurFrag; }
std::span<const uint32_t> taa_frag() { return kTaaFrag; }
std::span<const uint32_t> bloom_down_frag() { return kBloomDownFrag; }
std::span<const uint32_t> bloom_up_frag() { return kBloomUpFrag; }
std::span<const uint32_t> post_resolve_frag() { return kPostResolveFrag; }
std::span<const uint32_t> fxaa_frag() { return kFxaaFrag; }
std::span<const uint32_t> smaa_edges_frag() { return kSmaaEdgesFrag; }
std::span<const uint32_t> smaa_weights_frag() { return kSmaaWeightsFrag; }
std::span<const uint32_t> smaa_blend_frag() { return kSmaaBlendFrag; }

}  // namespace engine::render::post_shaders
