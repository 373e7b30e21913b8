/*
 * Adjusts the loader settings it is given for two kinds of load, replacing the mesh usage flags in
 * one and the whole sampler in the other, and leaves the remaining fields as they came.
 */
#include "src/core/asset_settings.hpp"

namespace brickfire::asset_settings {

void collision_mesh_settings(engine::scene::GltfLoaderSettings& settings) {
    settings.mesh_usage.main_world = true;
    settings.mesh_usage.render_world = true;
}

void unsmoothed_image_settings(engine::asset::ImageLoaderSettings& settings) {
    using engine::asset::AddressMode;
    using engine::asset::FilterMode;
    // Every field is spelled out: these values must not follow later changes of the engine's
    // sampler defaults.
    engine::asset::SamplerDescriptor sampler;
    sampler.label.reset();
    sampler.address_mode_u = AddressMode::ClampToEdge;
    sampler.address_mode_v = AddressMode::ClampToEdge;
    sampler.address_mode_w = AddressMode::ClampToEdge;
    sampler.mag_filter = FilterMode::Nearest;
    sampler.min_filter = FilterMode::Nearest;
    sampler.mipmap_filter = FilterMode::Nearest;
    sampler.lod_min_clamp = 0.0f;
    sampler.lod_max_clamp = 32.0f;
    // 1 means no anisotropic filtering, in keeping with the nearest filters above.
    sampler.anisotropy_clamp = 1;
    // With no comparison function the sampler returns texel values, not the results of a depth
    // test.
    sampler.compare.reset();
    sampler.border_color.reset();
    settings.sampler = std::move(sampler);
}

}  // namespace brickfire::asset_settings
