#include "engine/render/shaders.hpp"

namespace engine::render::shaders {

namespace {
constexpr uint32_t kFlatVert[] =
#include "shaders/flat.vert.inc"
    ;
constexpr uint32_t kFlatFrag[] =
#include "shaders/flat.frag.inc"
    ;
}  // namespace

std::span<const uint32_t> flat_vert() { return kFlatVert; }
std::span<const uint32_t> flat_frag() { return kFlatFrag; }

}  // namespace engine::render::shaders
