/*
 * Draws post-processing passes, each a three-vertex draw that reads some images and a parameter
 * block and writes one colour target. init() builds one descriptor layout that all passes share,
 * plus a descriptor pool and a parameter buffer for each slot. begin_frame() selects a slot and
 * recycles it, and must come before the frame's draw() calls. Each draw() then takes the next
 * descriptor set and the next stretch of that buffer, up to max_passes_per_frame, with its
 * pipeline coming from a cache.
 */
#include "engine/render/fullscreen.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/log.hpp"
#include "engine/render/gpu/pipeline.hpp"

namespace engine::render {

namespace {

// Clamping to the edge stops filter taps near a border from wrapping round to the opposite side of
// the image. A maxLod of zero restricts sampling to the view's first mip level.
Result<VkSampler> clamped_sampler(VkDevice device, VkFilter filter) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = filter;
    info.minFilter = filter;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxLod = 0.0f;
    VkSampler sampler = VK_NULL_HANDLE;
    if (VkResult r = vkCreateSampler(device, &info, nullptr, &sampler); r != VK_SUCCESS) {
        return vk_error("vkCreateSampler", r);
    }
    return sampler;
}

}  // namespace

Result<std::unique_ptr<FullscreenPasses>> FullscreenPasses::create(GpuContext& gpu,
                                                                   std::span<const uint32_t> vertex_spirv) {
    std::unique_ptr<FullscreenPasses> passes(new FullscreenPasses());
    // On failure the unique_ptr destroys the half-built object, and the destructor releases what
    // init() had stored in it.
    if (Status s = passes->init(gpu, vertex_spirv); !s) {
        return Error{"full-screen passes: " + s.error()};
    }
    return passes;
}

Status FullscreenPasses::init(GpuContext& gpu, std::span<const uint32_t> vertex_spirv) {
    // Set before anything is created, because the destructor does nothing while gpu_ is null.
    gpu_ = &gpu;
    VkDevice device = gpu.device();
    std::array<VkDescriptorSetLayoutBinding, max_inputs + 1> bindings{};
    // Bindings 0 to max_inputs - 1 are the images and binding max_inputs is the parameter block,
    // hence the `<=`. The order must match both the shaders and the writes in draw().
    for (uint32_t i = 0; i <= max_inputs; ++i) {
        bindings[i] = {i,
                       i < max_inputs ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,
                       1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
    }
    VkDescriptorSetLayoutCreateInfo set_info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    set_info.bindingCount = static_cast<uint32_t>(bindings.size());
    set_info.pBindings = bindings.data();
    if (VkResult r = vkCreateDescriptorSetLayout(device, &set_info, nullptr, &set_layout_); r != VK_SUCCESS) {
        return vk_error("vkCreateDescriptorSetLayout", r);
    }
    VkPipelineLayoutCreateInfo layout_info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    layout_info.setLayoutCount = 1;
    layout_info.pSetLayouts = &set_layout_;
    if (VkResult r = vkCreatePipelineLayout(device, &layout_info, nullptr, &layout_); r != VK_SUCCESS) {
        return vk_error("vkCreatePipelineLayout", r);
    }
    auto vertex = create_shader_module(device, vertex_spirv);
    auto linear = clamped_sampler(device, VK_FILTER_LINEAR);
    auto nearest = clamped_sampler(device, VK_FILTER_NEAREST);
    if (!vertex || !linear || !nearest) {
        return Error{!vertex ? vertex.error() : !linear ? linear.error() : nearest.error()};
    }
    vertex_ = *vertex;
    linear_ = *linear;
    nearest_ = *nearest;
    const VkDeviceSize alignment = gpu.properties().limits.minUniformBufferOffsetAlignment;
    param_stride_ = std::max<VkDeviceSize>(sizeof(PassParams), alignment);
    // Sized for the worst case, in which every pass of a frame takes a full set: max_inputs images
    // and one uniform block each.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, max_passes_per_frame * max_inputs},
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, max_passes_per_frame}};
    // Each slot has its own pool and buffer, so recording one frame leaves alone the sets and
    // parameters that the GPU may still be reading for another.
    for (Slot& slot : slots_) {
        VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
        pool_info.maxSets = max_passes_per_frame;
        pool_info.poolSizeCount = 2;
        pool_info.pPoolSizes = sizes;
        if (VkResult r = vkCreateDescriptorPool(device, &pool_info, nullptr, &slot.pool); r != VK_SUCCESS) {
            return vk_error("vkCreateDescriptorPool", r);
        }
        auto buffer =
            Buffer::create(gpu, param_stride_ * max_passes_per_frame, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true);
        if (!buffer) {
            return Error{buffer.error()};
        }
        slot.params = std::move(*buffer);
    }
    return {};
}

// The GPU must be idle with respect to these objects, and the GpuContext must still be alive
// because its device is used here. Vulkan ignores null handles in the destroy calls, so members
// that init() did not reach need no checks as long as they are null.
FullscreenPasses::~FullscreenPasses() {
    if (gpu_ == nullptr) {
        return;
    }
    VkDevice device = gpu_->device();
    pipelines_.destroy(device);
    for (Slot& slot : slots_) {
        if (slot.pool != VK_NULL_HANDLE) {
            vkDestroyDescriptorPool(device, slot.pool, nullptr);
        }
    }
    vkDestroySampler(device, linear_, nullptr);
    vkDestroySampler(device, nearest_, nullptr);
    vkDestroyShaderModule(device, vertex_, nullptr);
    vkDestroyPipelineLayout(device, layout_, nullptr);
    vkDestroyDescriptorSetLayout(device, set_layout_, nullptr);
}

// Resetting the pool frees all sets allocated from it at once, so the GPU must have finished the
// frame that last used this slot. Setting `used` to zero lets the parameter buffer be overwritten
// from its start.
void FullscreenPasses::begin_frame(uint32_t slot) {
    current_ = slot % frames_in_flight;
    vkResetDescriptorPool(gpu_->device(), slots_[current_].pool, 0);
    slots_[current_].used = 0;
}

VkPipeline FullscreenPasses::pipeline(VkShaderModule fragment, VkFormat format, bool blend, uint32_t variant) {
    // The key holds every value that changes the description below. A new parameter that affects
    // the pipeline has to join the key too, or passes that differ only in it would share one
    // pipeline.
    return pipelines_.get(std::make_tuple(fragment, format, blend, variant), [&] {
        PipelineDesc desc;
        desc.vertex = vertex_;
        desc.fragment = fragment;
        const VkSpecializationMapEntry entry{0, 0, sizeof(uint32_t)};
        // `variant` reaches the fragment shader as specialization constant 0. These structs hold
        // pointers to locals, which is fine because the pipeline is created before the lambda
        // returns.
        const VkSpecializationInfo constants{1, &entry, sizeof(uint32_t), &variant};
        desc.fragment_constants = &constants;
        desc.layout = layout_;
        desc.cull = VK_CULL_MODE_NONE;
        desc.depth_test = false;
        desc.depth_write = false;
        desc.depth_format = VK_FORMAT_UNDEFINED;
        desc.color_format = format;
        desc.blend = blend;
        // Blending expects premultiplied alpha: the result is source + destination * (1 - alpha).
        // A source of 0.5 with alpha 0.5 over 0.8 gives 0.5 + 0.4 = 0.9.
        desc.src_color = VK_BLEND_FACTOR_ONE;
        desc.dst_color = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        return create_graphics_pipeline(gpu_->device(), desc);
    });
}

// Returns false with nothing recorded when the pass cannot be drawn, so the output then keeps its
// old contents. Must be called outside any active rendering, because it begins and ends its own.
// It records no barriers: the inputs must already be in the shader-read layout and the output in
// the colour-attachment layout.
bool FullscreenPasses::draw(VkCommandBuffer cmd, VkShaderModule fragment, const PassOutput& output,
                            std::span<const PassInput> inputs, const PassParams& params, uint32_t variant) {
    Slot& slot = slots_[current_];
    VkPipeline pipe = pipeline(fragment, output.format, output.blend, variant);
    // At least one input is required because the first one also fills the unused bindings below.
    if (pipe == VK_NULL_HANDLE || inputs.empty() || slot.used >= max_passes_per_frame) {
        if (slot.used >= max_passes_per_frame && !warned_) {
            log::get("engine::render")
                ->warn("more than {} post passes in a frame: the rest are skipped", max_passes_per_frame);
            // Not reset by begin_frame, so the warning is logged once and not every frame.
            warned_ = true;
        }
        return false;
    }
    VkDescriptorSetAllocateInfo alloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    alloc.descriptorPool = slot.pool;
    alloc.descriptorSetCount = 1;
    alloc.pSetLayouts = &set_layout_;
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (vkAllocateDescriptorSets(gpu_->device(), &alloc, &set) != VK_SUCCESS) {
        return false;
    }
    // The count goes up only after the set was allocated, so a failed allocation uses up no space.
    // With a stride of 256, the third pass of a frame starts at byte 512. The limit check above
    // keeps the offset inside the buffer.
    const VkDeviceSize offset = param_stride_ * slot.used++;
    // The caller's last float is left out of the copy; whatever it holds is ignored.
    std::memcpy(slot.params.mapped() + offset, params.data(), sizeof(PassParams) - sizeof(float));
    // The last value is the shaders' zero offset into the block (see post_common.glsl).
    std::memset(slot.params.mapped() + offset + sizeof(PassParams) - sizeof(float), 0, sizeof(float));

    std::array<VkDescriptorImageInfo, max_inputs> images{};
    std::array<VkWriteDescriptorSet, max_inputs + 1> writes{};
    for (uint32_t i = 0; i < max_inputs; ++i) {
        // Every image binding gets a valid descriptor, whatever the shader reads. With two inputs,
        // bindings 0 and 1 get their own image and the rest repeat input 0. Inputs beyond
        // max_inputs are ignored.
        const PassInput& input = inputs[i < inputs.size() ? i : 0];
        // A sampler given by the caller wins; otherwise the `nearest` flag picks between the two
        // built-in ones.
        const VkSampler sampler = input.sampler ? input.sampler : input.nearest ? nearest_ : linear_;
        images[i] = {sampler, input.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        writes[i] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        writes[i].dstSet = set;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &images[i];
    }
    // The offset is fixed in the set itself, as the binding is not dynamic, so each pass needs its
    // own set.
    const VkDescriptorBufferInfo buffer{slot.params.handle(), offset, sizeof(PassParams)};
    writes[max_inputs] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[max_inputs].dstSet = set;
    writes[max_inputs].dstBinding = max_inputs;
    writes[max_inputs].descriptorCount = 1;
    writes[max_inputs].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    writes[max_inputs].pBufferInfo = &buffer;
    vkUpdateDescriptorSets(gpu_->device(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);

    VkRenderingAttachmentInfo color{VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO};
    color.imageView = output.view;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    // Blending reads what is already in the target, so it must be loaded. Without blending the old
    // pixels in the area may be discarded, which relies on the draw covering all of it.
    color.loadOp = output.blend ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    VkRenderingInfo info{VK_STRUCTURE_TYPE_RENDERING_INFO};
    info.renderArea = output.area;
    info.layerCount = 1;
    info.colorAttachmentCount = 1;
    info.pColorAttachments = &color;
    vkCmdBeginRendering(cmd, &info);
    // The viewport matches the output area, so the pass is scaled to that rectangle, and the
    // scissor keeps it from touching pixels outside.
    const VkViewport viewport{float(output.area.offset.x),
                              float(output.area.offset.y),
                              float(output.area.extent.width),
                              float(output.area.extent.height),
                              0.0f,
                              1.0f};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &output.area);
    vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipe);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, layout_, 0, 1, &set, 0, nullptr);
    // No vertex buffer is bound, so the vertex shader has to produce the three positions by
    // itself.
    vkCmdDraw(cmd, 3, 1, 0, 0);
    vkCmdEndRendering(cmd);
    return true;
}

}  // namespace engine::render
