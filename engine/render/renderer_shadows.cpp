// Shadow passes: each shadowed light of a view draws the frame's casters into its layer.

#include "engine/asset/assets.hpp"
#include "engine/render/renderer.hpp"

namespace engine::render {

// Fills one layer per shadow of the view, in the order of view.shadows, which is also the layer
// number view_uniform gives the light. Must be called outside any rendering, and caster_instance
// must be where upload_frame_data placed the first caster.
void Renderer::record_shadows(const ExtractedFrame& frame, const ecs::World& world, const ExtractedView& view,
                              FrameSlot& slot, uint32_t view_offset, uint32_t caster_instance) {
    const auto* meshes = world.resource<asset::Assets<asset::Mesh>>();
    const Image& maps = shadow_maps_->image();
    transition(slot.cmd, maps, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL);
    for (uint32_t layer = 0; layer < view.shadows.size(); ++layer) {
        const ExtractedLight& light = frame.lights[view.shadows[layer].light];
        shadow_maps_->begin(slot.cmd, layer);
        vkCmdBindPipeline(slot.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow_maps_->pipeline());
        vkCmdBindDescriptorSets(slot.cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, shadow_maps_->layout(), 0, 1,
                                &slot.view_set.set, 1, &view_offset);
        // The light's matrix is pushed per layer, while the view's uniform block stays the same
        // for all of them.
        vkCmdPushConstants(slot.cmd, shadow_maps_->layout(), VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(glm::mat4),
                           &view.shadows[layer].view_projection);
        const GpuMesh* bound = nullptr;
        uint32_t run_start = 0, run_count = 0;
        auto flush = [&] {
            if (run_count > 0) {
                vkCmdDrawIndexed(slot.cmd, bound->index_count, run_count, 0, 0, run_start);
                run_count = 0;
            }
        };
        for (uint32_t i = 0; i < frame.shadow_casters.size(); ++i) {
            const DrawItem& draw = frame.draws[frame.shadow_casters[i]];
            const asset::Mesh* mesh_asset = meshes ? meshes->get(draw.mesh) : nullptr;
            const GpuMesh* mesh = mesh_asset ? meshes_->get(draw.mesh, *mesh_asset) : nullptr;
            // Layers are bit masks and one shared bit is enough: a caster with 0b01 is left out
            // for a light with 0b10 but drawn for 0b11.
            if (mesh == nullptr || (draw.layers & light.layers) == 0 ||
                mesh->topology != VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST) {
                continue;
            }
            // The index counts skipped casters too. If the first caster is instance 10 and the
            // third is skipped, the fourth is 13, so 10 + 2 does not match and a new run begins.
            const uint32_t instance = caster_instance + i;
            if (mesh == bound && run_count > 0 && run_start + run_count == instance) {
                ++run_count;
                continue;
            }
            flush();
            if (mesh != bound) {
                const VkDeviceSize zero = 0;
                const VkBuffer vertices = mesh->vertices.handle();
                vkCmdBindVertexBuffers(slot.cmd, 0, 1, &vertices, &zero);
                vkCmdBindIndexBuffer(slot.cmd, mesh->indices.handle(), 0, VK_INDEX_TYPE_UINT32);
                bound = mesh;
            }
            run_start = instance;
            run_count = 1;
        }
        flush();
        // Ends the rendering that shadow_maps_->begin opened for this layer.
        vkCmdEndRendering(slot.cmd);
    }
    // Back to the layout in which the view's own draws sample the maps.
    transition(slot.cmd, maps, VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

}  // namespace engine::render
