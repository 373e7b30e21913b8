/*
 * Draws a sky cube into a view's open rendering, picking a pipeline for the target and a
 * descriptor set for the cube. Layouts and shader modules are made once at creation, while
 * pipelines and sets appear as draws need them. Descriptor sets are held per frame slot and reused
 * when that slot comes round with a new frame number, so the GPU must have finished the slot's
 * earlier frame by then.
 */
#include "engine/render/sky_pass.hpp"

#include <string>

#include "engine/base/log.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu/pipeline.hpp"
#include "engine/render/shaders.hpp"
#include "engine/render/target.hpp"

namespace engine::render {

Result<std::unique_ptr<SkyPass>> SkyPass::create(GpuContext& gpu, DescriptorAllocator& descriptors,
                                                 VkDescriptorSetLayout view_layout) {
    // Owned before init runs: if a step fails, the destructor releases the handles made so far,
    // and Vulkan's destroy calls ignore those still null.
    std::unique_ptr<SkyPass> pass(new SkyPass(gpu, descriptors));
    if (Status s = pass->init(view_layout); !s) {
        return Error{s.error()};
    }
    return pass;
}

Status SkyPass::init(VkDescriptorSetLayout view_layout) {
    const VkDevice device = gpu_->device();
    const VkDescriptorSetLayoutBinding cube{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                            VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = 1;
    set_info.pBindings = &cube;
    if (VkResult r = vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout_); r != VK_SUCCESS) {
        return vk_error("sky: vkCreateDescriptorSetLayout", r);
    }
    // Array position is the set number, so the cube's layout must stay second to match the bind in
    // record().
    const VkDescriptorSetLayout sets[2] = {view_layout, set_layout_};
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = 2;
    layout_info.pSetLayouts = sets;
    if (VkResult r = vkCreatePipelineLayout(device, &layout_info, nullptr, &layout_); r != VK_SUCCESS) {
        return vk_error("sky: vkCreatePipelineLayout", r);
    }
    auto vertex = create_shader_module(device, shaders::sky_vert());
    if (!vertex) {
        return Error{vertex.error()};
    }
    // Stored at once, so that a failing fragment module still leaves this one to the destructor.
    vertex_ = *vertex;
    auto fragment = create_shader_module(device, shaders::sky_frag());
    if (!fragment) {
        return Error{fragment.error()};
    }
    fragment_ = *fragment;
    return {};
}

// Nothing here waits for the GPU, so work using these objects must have finished beforehand.
SkyPass::~SkyPass() {
    const VkDevice device = gpu_->device();
    for (SlotSets& slot : slots_) {
        for (const auto& set : slot.sets) {
            descriptors_->free(set);
        }
    }
    pipelines_.destroy(device);
    vkDestroyShaderModule(device, fragment_, nullptr);
    vkDestroyShaderModule(device, vertex_, nullptr);
    vkDestroyPipelineLayout(device, layout_, nullptr);
    vkDestroyDescriptorSetLayout(device, set_layout_, nullptr);
}

VkPipeline SkyPass::pipeline(Target target) {
    // Sample count and colour format are fixed in a Vulkan pipeline, hence the key; the depth
    // format is the same for each target and stays out of it.
    return pipelines_.get(std::make_pair(target.samples, target.color_format), [&] {
        PipelineDesc desc;
        desc.vertex = vertex_;
        desc.fragment = fragment_;
        desc.layout = layout_;
        desc.cull = VK_CULL_MODE_NONE;
        desc.depth_write = false;  // GREATER_OR_EQUAL at depth 0 passes only where depth was never written
        desc.color_format = target.color_format;
        desc.depth_format = ViewTarget::depth_format;
        desc.samples = target.samples;
        return create_graphics_pipeline(gpu_->device(), desc);
    });
}

// Hands out a different set for each draw in a frame, since rewriting one that recorded commands
// already use would invalidate them. Two sky views in one frame take sets 0 and 1; the slot's next
// frame starts again at 0 and overwrites them.
VkDescriptorSet SkyPass::next_set(uint32_t slot_index, uint64_t frame) {
    SlotSets& slot = slots_[slot_index];
    if (slot.frame != frame) {
        slot.frame = frame;
        slot.used = 0;
    }
    // `used` never exceeds the number of sets, so equality means all are taken and the list must
    // grow.
    if (slot.used == slot.sets.size()) {
        auto set = descriptors_->allocate(set_layout_);
        if (!set) {
            log::get("engine::render")->warn("sky descriptor set not made: {}", set.error());
            // `used` is unchanged here, so the next call tries to allocate again.
            return VK_NULL_HANDLE;
        }
        slot.sets.push_back(*set);
    }
    return slot.sets[slot.used++].set;
}

void SkyPass::record(VkCommandBuffer cmd, const ExtractedView& view, TextureCache& textures,
                     const asset::Assets<asset::Image>* images, Target target, uint32_t slot, uint64_t frame) {
    if (!view.sky) {
        return;
    }
    const auto cube = textures.find(asset::Handle<asset::Image>::weak(view.sky->image), images, TextureShape::Cube);
    // Each step runs only if the one before it succeeded, so a missing cube or pipeline uses up no
    // descriptor set, and one null check covers all the failures.
    const VkPipeline sky_pipeline = cube ? pipeline(target) : VK_NULL_HANDLE;
    const VkDescriptorSet set = sky_pipeline ? next_set(slot, frame) : VK_NULL_HANDLE;
    if (set == VK_NULL_HANDLE) {
        return;
    }
    const VkDescriptorImageInfo image{cube->sampler, cube->view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    const VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET,    nullptr, set,     0,      0, 1,
                                     VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, &image,  nullptr, nullptr};
    // Must come before the bind: updating a set after it is bound would invalidate the command
    // buffer.
    vkUpdateDescriptorSets(gpu_->device(), 1, &write, 0, nullptr);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, sky_pipeline);
    // Starts at set 1, leaving the caller's view set in place at set 0.
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 1, 1, &set, 0, nullptr);
    vkCmdDraw(cmd, 3, 1, 0, 0);
}

}  // namespace engine::render
