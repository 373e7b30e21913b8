#pragma once
// The baked-light and sky fields of a view's uniform block.

#include "engine/render/extract.hpp"
#include "engine/render/gpu/texture_cache.hpp"
#include "engine/render/gpu_layout.hpp"

namespace engine::render {

// Whether the frame has an irradiance volume whose image can be sampled (uploading it if needed).
bool volume_ready(const ExtractedFrame& frame, TextureCache& textures, const asset::Assets<asset::Image>* images);

// Writes the sky, the irradiance volume (when it is ready and the view sees its layers) and which
// of the view's lights and ambient light reach lightmapped meshes; the view's lights must be
// written first.
void write_view_environment(const ExtractedFrame& frame, const ExtractedView& view, bool volume_ready,
                            gpu_layout::ViewUniform& u);

}  // namespace engine::render
