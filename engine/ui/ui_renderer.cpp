/*
 * Turns UI draw lists into Vulkan commands in two steps that share a frame slot. prepare() comes
 * first: it copies the lists' quads into the slot and picks a descriptor set for each batch.
 * record() then finds those sets by list and batch index, so it must be given the same lists in
 * the same order. No vertex buffer is bound: a batch is one instanced draw with an instance per
 * quad. invalidate() collects outdated GPU copies, which the next prepare() hands to its slot to
 * hold until that slot is prepared again.
 */
#include "engine/ui/ui_renderer.hpp"

#include <string>
#include <tuple>

#include <glm/common.hpp>

#include "engine/base/fatal.hpp"
#include "engine/base/log.hpp"
#include "engine/render/gpu/descriptors.hpp"
#include "engine/render/gpu/pipeline.hpp"
#include "engine/render/gpu/resources.hpp"
#include "engine/render/gpu/texture_cache.hpp"
#include "engine/ui/shaders.hpp"
#include "engine/ui/ui_frame_slot.hpp"

namespace engine::ui {

namespace {

// The vertex stage's target size starts at byte 32, right behind the fragment stage's material
// bytes, so pushing one leaves the other intact.
constexpr uint32_t target_size_offset = MaterialNode::uniform_bytes;  // after the material block

Result<VkDescriptorSetLayout> make_layout(VkDevice device,
                                          std::initializer_list<VkDescriptorSetLayoutBinding> bindings) {
    // The array behind pBindings has to live only through the create call; the layout keeps no
    // pointer to it.
    const std::vector<VkDescriptorSetLayoutBinding> list(bindings);
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = static_cast<uint32_t>(list.size());
    info.pBindings = list.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    if (VkResult r = vkCreateDescriptorSetLayout(device, &info, nullptr, &layout); r != VK_SUCCESS) {
        return render::vk_error("vkCreateDescriptorSetLayout", r);
    }
    return layout;
}

}  // namespace

// Members are destroyed in reverse order, after the destructor body has destroyed the raw handles.
// The slots are declared after the descriptor allocator because it must outlive them; keep that
// order when adding members.
struct UiRenderer::Impl {
    render::GpuContext* gpu = nullptr;
    std::unique_ptr<render::TextureCache> textures;
    std::unique_ptr<render::DescriptorAllocator> descriptors;
    VkDescriptorSetLayout frame_layout = VK_NULL_HANDLE;
    VkDescriptorSetLayout texture_layout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkShaderModule vertex = VK_NULL_HANDLE;
    VkShaderModule fragment = VK_NULL_HANDLE;
    // By fragment shader and target colour and depth formats.
    render::PipelinesByKey<std::tuple<VkShaderModule, VkFormat, VkFormat>> pipelines{"engine::ui", "UI pipeline"};
    std::unordered_map<std::string, VkShaderModule> materials;  // null: refused, warned once
    std::array<UiFrameSlot, UiRenderer::slot_count> slots;
    render::RetiredObjects retiring;  // invalidated since the last prepare

    // Also runs when init() failed halfway, with some handles still null, which Vulkan's destroy
    // calls ignore. It reads gpu, so create() sets that before calling init().
    ~Impl() {
        VkDevice device = gpu->device();
        // Command buffers still in flight may use these pipelines and layouts, which no slot
        // retires, so the device has to be idle before they go.
        vkDeviceWaitIdle(device);
        pipelines.destroy(device);
        for (auto& [name, module] : materials) {
            if (module) {
                vkDestroyShaderModule(device, module, nullptr);
            }
        }
        vkDestroyShaderModule(device, vertex, nullptr);
        vkDestroyShaderModule(device, fragment, nullptr);
        vkDestroyPipelineLayout(device, layout, nullptr);
        vkDestroyDescriptorSetLayout(device, frame_layout, nullptr);
        vkDestroyDescriptorSetLayout(device, texture_layout, nullptr);
    }

    // Works in order of dependency: the pipeline layout needs both set layouts, and so do the
    // slots. Pipelines are left to record(), where the target's formats become known.
    Status init() {
        VkDevice device = gpu->device();
        auto textures_made = render::TextureCache::create(*gpu);
        if (!textures_made) {
            return Error{textures_made.error()};
        }
        textures = std::move(*textures_made);
        descriptors = std::make_unique<render::DescriptorAllocator>(device);
        const VkShaderStageFlags both = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
        auto frame =
            make_layout(device, {{0, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, both, nullptr},
                                 {1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
        auto texture = make_layout(
            device, {{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}});
        if (!frame || !texture) {
            return Error{frame ? texture.error() : frame.error()};
        }
        frame_layout = *frame;
        texture_layout = *texture;
        const VkDescriptorSetLayout sets[] = {frame_layout, texture_layout};
        // Fragment bytes are 0 to 31 and vertex bytes 32 to 39, one vec2. As the ranges do not
        // overlap, each push names a single stage. The 40 bytes fit in the 128 that Vulkan
        // guarantees on every device.
        const VkPushConstantRange ranges[] = {{VK_SHADER_STAGE_FRAGMENT_BIT, 0, MaterialNode::uniform_bytes},
                                              {VK_SHADER_STAGE_VERTEX_BIT, target_size_offset, 8}};
        VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
        info.setLayoutCount = 2;
        info.pSetLayouts = sets;
        info.pushConstantRangeCount = 2;
        info.pPushConstantRanges = ranges;
        if (VkResult r = vkCreatePipelineLayout(device, &info, nullptr, &layout); r != VK_SUCCESS) {
            return render::vk_error("vkCreatePipelineLayout", r);
        }
        auto vert = render::create_shader_module(device, shaders::ui_vert());
        auto frag = render::create_shader_module(device, shaders::ui_frag());
        if (!vert || !frag) {
            return Error{vert ? frag.error() : vert.error()};
        }
        vertex = *vert;
        fragment = *frag;
        for (UiFrameSlot& slot : slots) {
            if (Status s = slot.init(*gpu, *descriptors, frame_layout, texture_layout); !s) {
                return s;
            }
        }
        return {};
    }

    // The result is cached by name even when it is null, so a refused shader warns once and is not
    // tried again, even if the name is registered later.
    VkShaderModule material_module(const std::string& name, const UiMaterialShaders* shaders) {
        if (auto it = materials.find(name); it != materials.end()) {
            return it->second;
        }
        VkShaderModule module = VK_NULL_HANDLE;
        // Without shaders the iterator is just a value of the right type; the test below checks
        // the pointer first and so never compares it.
        auto found = shaders ? shaders->fragments.find(name) : decltype(shaders->fragments.end()){};
        if (shaders == nullptr || found == shaders->fragments.end()) {
            log::get("engine::ui")->warn("UI material shader \"{}\" is not registered; not drawn", name);
        } else if (auto made = render::create_shader_module(gpu->device(), found->second); made) {
            module = *made;
        } else {
            log::get("engine::ui")->warn("UI material shader \"{}\": {}", name, made.error());
        }
        materials[name] = module;
        return module;
    }

    // The key holds all that varies between UI pipelines. A setting added to the description that
    // differs from call to call must join the key too, or batches would share a pipeline built for
    // another setting.
    VkPipeline pipeline(VkShaderModule fragment_module, UiTargetFormat format) {
        return pipelines.get(std::make_tuple(fragment_module, format.color, format.depth), [&] {
            render::PipelineDesc desc;
            desc.vertex = vertex;
            desc.fragment = fragment_module;
            desc.layout = layout;
            // Four vertices make one quad of two triangles, matching the vertex count record()
            // draws with.
            desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
            desc.cull = VK_CULL_MODE_NONE;
            // The depth format is still declared, since it must match the attachment, but depth is
            // neither tested nor written: later quads simply cover earlier ones.
            desc.depth_test = false;
            desc.depth_write = false;
            desc.blend = true;  // the defaults: straight alpha over, alpha accumulated
            desc.color_format = format.color;
            desc.depth_format = format.depth;
            return render::create_graphics_pipeline(gpu->device(), desc);
        });
    }
};

UiRenderer::UiRenderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
UiRenderer::~UiRenderer() = default;

Result<std::unique_ptr<UiRenderer>> UiRenderer::create(render::GpuContext& gpu) {
    auto impl = std::make_unique<Impl>();
    impl->gpu = &gpu;
    if (Status s = impl->init(); !s) {
        return Error{"UI renderer: " + s.error()};
    }
    return std::unique_ptr<UiRenderer>(new UiRenderer(std::move(impl)));
}

// The old copy goes to the retiring list instead of being destroyed at once. Every slot is told,
// as each may hold a descriptor set that still points at that copy.
void UiRenderer::invalidate(asset::AssetId image) {
    impl_->textures->invalidate(image, impl_->retiring);
    for (UiFrameSlot& slot : impl_->slots) {
        slot.forget(image);
    }
}

Status UiRenderer::prepare(std::span<const UiDrawList* const> lists, const asset::Assets<asset::Image>* images,
                           uint32_t slot_index, const render::RenderTargetLookup& targets) {
    if (slot_index >= slot_count) {
        engine::fatal("UI frame slot " + std::to_string(slot_index) + " is out of range");
    }
    Impl& impl = *impl_;
    UiFrameSlot& slot = impl.slots[slot_index];
    // The slot's last frame is done; what was retired since stays until this frame is done too.
    slot.retired = std::move(impl.retiring);
    // A moved-from object is not guaranteed to be empty, so it is cleared before it collects
    // again.
    impl.retiring.clear();
    // Has to come before the loop, which indexes the entries of slot.prepared that upload() makes
    // for the lists.
    if (Status s = slot.upload(lists); !s) {
        return s;
    }
    for (size_t i = 0; i < lists.size(); ++i) {
        for (const UiBatch& batch : lists[i]->batches) {
            // Texture 0 stands for no image: it skips the target lookup and reaches resolve(),
            // which is asked to fall back to white.
            const auto target = targets && batch.texture != 0 ? targets(batch.texture) : std::nullopt;
            const render::TextureBinding binding =
                target ? *target
                       : impl.textures->resolve(asset::Handle<asset::Image>::weak(batch.texture), images,
                                                render::TextureFallback::White);
            // One entry is added per batch, null sets included, so that batch_sets stays parallel
            // to the list's batches.
            slot.prepared[i].batch_sets.push_back(slot.texture_set(batch.texture, binding));
        }
    }
    return {};
}

void UiRenderer::record(VkCommandBuffer cmd, uint32_t slot_index, size_t index, const UiDrawList& list,
                        const UiMaterialShaders* shaders, UiTargetFormat format, glm::uvec2 size) {
    Impl& impl = *impl_;
    if (slot_index >= slot_count || index >= impl.slots[slot_index].prepared.size()) {
        return;  // not prepared
    }
    const UiFrameSlot& slot = impl.slots[slot_index];
    const UiFrameSlot::Prepared& prepared = slot.prepared[index];
    // Differing counts mean this is not the list that was prepared, and indexing its sets would
    // run astray. Vulkan also requires a viewport wider than zero.
    if (list.batches.size() != prepared.batch_sets.size() || size.x == 0 || size.y == 0) {
        return;
    }
    const VkViewport viewport{0.0f, 0.0f, float(size.x), float(size.y), 0.0f, 1.0f};
    const VkRect2D full{{0, 0}, {size.x, size.y}};
    vkCmdSetViewport(cmd, 0, 1, &viewport);
    vkCmdSetScissor(cmd, 0, 1, &full);
    const VkDescriptorSet frame_set = slot.frame_set();
    // Set 0 and the target size are set once for all batches. They survive later pipeline and set
    // 1 binds because every UI pipeline uses this same layout.
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, impl.layout, 0, 1, &frame_set, 0, nullptr);
    const glm::vec2 target(size);
    vkCmdPushConstants(cmd, impl.layout, VK_SHADER_STAGE_VERTEX_BIT, target_size_offset, sizeof(target), &target);
    VkPipeline bound = VK_NULL_HANDLE;
    for (size_t i = 0; i < list.batches.size(); ++i) {
        const UiBatch& batch = list.batches[i];
        // A negative index selects the built-in fragment shader.
        const UiMaterialDraw* material = batch.material >= 0 ? &list.materials[size_t(batch.material)] : nullptr;
        const VkShaderModule module = material ? impl.material_module(material->shader, shaders) : impl.fragment;
        const VkPipeline pipeline = module ? impl.pipeline(module, format) : VK_NULL_HANDLE;
        // Only this batch is left out; the ones after it are still drawn.
        if (pipeline == VK_NULL_HANDLE || prepared.batch_sets[i] == VK_NULL_HANDLE) {
            continue;
        }
        if (pipeline != bound) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            bound = pipeline;
        }
        vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, impl.layout, 1, 1, &prepared.batch_sets[i], 0,
                                nullptr);
        if (material) {
            // A material shader cannot know the clip, so the scissor carries it.
            const glm::vec4 clip = list.quads[batch.first].clip;
            // Clamping to the target keeps the offset from going negative, and using lo as the
            // lower bound for hi keeps the unsigned extent from wrapping when the clip is empty.
            // On a 200 by 100 target, a clip from (-20, 10) to (300, 90) gives offset (0, 10) and
            // extent 200 by 80.
            const glm::vec2 lo = glm::clamp(glm::vec2(clip.x, clip.y), glm::vec2(0.0f), target);
            const glm::vec2 hi = glm::clamp(glm::vec2(clip.z, clip.w), lo, target);
            const VkRect2D scissor{{int32_t(lo.x), int32_t(lo.y)}, {uint32_t(hi.x - lo.x), uint32_t(hi.y - lo.y)}};
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            vkCmdPushConstants(cmd, impl.layout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, MaterialNode::uniform_bytes,
                               material->uniform.data());
        }
        // The first instance counts across the slot's whole quad buffer, not within the list. With
        // a quad base of 100, a batch of 3 quads starting at 6 draws instances 106 to 108.
        vkCmdDraw(cmd, 4, batch.count, 0, prepared.quad_base + batch.first);
        if (material) {
            // Batches of the built-in shader set no scissor themselves, so the full one is
            // restored, or this clip would cut them too.
            vkCmdSetScissor(cmd, 0, 1, &full);
        }
    }
}

}  // namespace engine::ui
