/*
 * Turns a variant into a full Vulkan pipeline description and keeps the pipeline made from it.
 * Both public getters build a key and pass a callback to pipelines_, which runs create for a key
 * it does not hold yet. Meshes and debug lines share that store and the layout, but differ in
 * shaders, vertex format and fixed state.
 */
#include "engine/render/pipeline_cache.hpp"

#include "engine/render/gpu_layout.hpp"
#include "engine/render/target.hpp"

namespace engine::render {

namespace {

using asset::AlphaMode;

// Opaque and Mask write depth without blending. The other modes blend and leave depth alone, so a
// see-through surface does not hide what is drawn behind it later. Factors not set here keep the
// defaults of PipelineDesc.
void set_blend(PipelineDesc& desc, AlphaMode mode) {
    desc.blend = mode != AlphaMode::Opaque && mode != AlphaMode::Mask;
    desc.depth_write = !desc.blend;
    switch (mode) {
        // The colour already carries its alpha; weighting it again would darken it.
        case AlphaMode::Premultiplied: desc.src_color = VK_BLEND_FACTOR_ONE; break;
        case AlphaMode::Add:  // the shader multiplies colour by alpha
            // Both colours count in full; alpha factors 0 and 1 leave the target's alpha as it
            // was.
            desc.src_color = VK_BLEND_FACTOR_ONE;
            desc.dst_color = VK_BLEND_FACTOR_ONE;
            desc.src_alpha = VK_BLEND_FACTOR_ZERO;
            desc.dst_alpha = VK_BLEND_FACTOR_ONE;
            break;
        case AlphaMode::Multiply:  // the shader fades colour towards white by alpha
            // Source times target: 0.5 over 0.8 gives 0.4, and white changes nothing.
            desc.src_color = VK_BLEND_FACTOR_DST_COLOR;
            desc.dst_color = VK_BLEND_FACTOR_ZERO;
            desc.src_alpha = VK_BLEND_FACTOR_ZERO;
            desc.dst_alpha = VK_BLEND_FACTOR_ONE;
            break;
        default: break;
    }
}

std::vector<VkVertexInputAttributeDescription> mesh_attributes() {
    using V = gpu_layout::Vertex;
    // Locations 0 to 7 must match the vertex shader's inputs; offsets come from the struct, so
    // reordering its fields is harmless here, but changing a field's type needs a new format.
    return {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, position)},
            {1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(V, normal)},
            {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(V, uv0)},
            {3, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(V, uv1)},
            {4, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(V, tangent)},
            {5, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(V, color)},
            {6, 0, VK_FORMAT_R16G16B16A16_UINT, offsetof(V, joints)},
            {7, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(V, weights)}};
}

}  // namespace

// The device must outlive the cache.
PipelineCache::~PipelineCache() { pipelines_.destroy(device_); }

Result<VkPipeline> PipelineCache::create(const PipelineVariant& variant, bool lines) {
    PipelineDesc desc;
    desc.layout = layout_;
    desc.color_format = variant.color_format;
    desc.depth_format = ViewTarget::depth_format;
    desc.samples = variant.samples;
    desc.topology = variant.topology;
    if (lines) {
        desc.vertex = lines_vertex_;
        desc.fragment = lines_fragment_;
        desc.cull = VK_CULL_MODE_NONE;
        desc.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        // Seven tightly packed floats, 28 bytes: position at 0, RGBA colour at 12.
        desc.bindings = {{0, sizeof(float) * 7, VK_VERTEX_INPUT_RATE_VERTEX}};
        desc.attributes = {{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                           {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, sizeof(float) * 3}};
    } else {
        desc.vertex = vertex_;
        desc.fragment = variant.fragment;
        desc.cull = variant.cull_back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
        // Mirroring reverses the winding on screen; without the switch, culling would drop the
        // visible faces.
        desc.front_face = variant.mirrored ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
        desc.bindings = {{0, sizeof(gpu_layout::Vertex), VK_VERTEX_INPUT_RATE_VERTEX}};
        desc.attributes = mesh_attributes();
        set_blend(desc, variant.alpha_mode);
    }
    return create_graphics_pipeline(device_, desc);
}

VkPipeline PipelineCache::mesh(const PipelineVariant& variant) {
    return pipelines_.get({false, variant}, [&] { return create(variant, false); });
}

VkPipeline PipelineCache::lines(VkSampleCountFlagBits samples, VkFormat color_format) {
    PipelineVariant variant;
    variant.samples = samples;
    variant.color_format = color_format;
    // The flag keeps line keys apart from mesh keys; the other variant fields stay at their
    // defaults because create ignores them for lines.
    return pipelines_.get({true, variant}, [&] { return create(variant, true); });
}

}  // namespace engine::render
