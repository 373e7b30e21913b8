/*
 * Packs extracted light, sky and volume data into the vectors of a view's uniform block, with each
 * yes-or-no setting stored as 1 or 0 in one component. Volume readiness is worked out separately
 * and passed in as a bool, so the writer needs no texture cache.
 */
#include "engine/render/view_environment.hpp"

#include <glm/glm.hpp>

namespace engine::render {

bool volume_ready(const ExtractedFrame& frame, TextureCache& textures, const asset::Assets<asset::Image>* images) {
    return frame.volume &&
           textures.find(asset::Handle<asset::Image>::weak(frame.volume->image), images, TextureShape::Volume);
}

void write_view_environment(const ExtractedFrame& frame, const ExtractedView& view, bool volume_ready,
                            gpu_layout::ViewUniform& u) {
    u.ambient.w = frame.ambient_affects_lightmapped_meshes ? 1.0f : 0.0f;
    for (size_t i = 0; i < view.lights.size(); ++i) {
        // Slot i follows the view's own light order; the view's entry is an index into the frame's
        // lights.
        u.lights[i].spot.z = frame.lights[view.lights[i]].affects_lightmapped_meshes ? 1.0f : 0.0f;
    }
    if (view.sky) {
        // A pure rotation: its inverse is its transpose.
        u.sky_from_world = glm::transpose(view.sky->rotation);
        u.sky_params = {view.sky->brightness, 0.0f, 0.0f, 0.0f};
    }
    // `frame.volume` is read on the strength of the flag, so it may be true only when the frame
    // has a volume. One shared layer bit is enough.
    if (volume_ready && (frame.volume->layers & view.layers) != 0) {
        u.volume_from_world = frame.volume->from_world;
        u.volume_params = {frame.volume->intensity, frame.volume->affects_lightmapped_meshes ? 1.0f : 0.0f, 1.0f, 0.0f};
        u.volume_falloff = glm::vec4(frame.volume->falloff, 0.0f);
    }
}

}  // namespace engine::render
