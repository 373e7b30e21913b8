/*
 * Builds the renderer, drives one frame from fence wait to present, and tears everything down.
 * Frames rotate through a fixed set of slots, each with its own command buffer, fence and list of
 * retired GPU objects; waiting on a slot's fence is what makes its contents reusable. begin_window
 * picks the window image and reports it through window_active_ and image_index, which steer the
 * later recording and submit. A swapchain that no longer fits is only marked stale, then rebuilt
 * at the next begin_window.
 */
#include "engine/render/renderer.hpp"

#include <span>
#include <utility>

#include "engine/base/log.hpp"
#include "engine/render/gizmos.hpp"
#include "engine/render/gpu_layout.hpp"
#include "engine/render/shaders.hpp"

namespace engine::render {

namespace {

// Waiting longer than this for a frame means the device hangs; it is treated as lost.
constexpr uint64_t kFenceTimeoutNs = 10'000'000'000;

// Lists the ids whose GPU copies may be out of date, in event order. An asset with several events
// appears several times, so whatever handles the list must accept repeats. Added counts too, not
// just Modified and Removed.
template <typename T>
std::vector<asset::AssetId> changed_ids(ecs::World& world, ecs::MessageCursor<asset::AssetEvent<T>>& cursor) {
    std::vector<asset::AssetId> ids;
    auto keep = [&](const asset::AssetEvent<T>& event) {
        if (event.kind == asset::AssetEventKind::Modified || event.kind == asset::AssetEventKind::Removed ||
            event.kind == asset::AssetEventKind::Added) {
            ids.push_back(event.id);
        }
    };
    // With the asset plugin the store's events arrive as messages; without it nobody else
    // takes them, so the renderer drains the store itself.
    if (world.message_queue<asset::AssetEvent<T>>() != nullptr) {
        for (const auto& event : world.read<asset::AssetEvent<T>>(cursor)) {
            keep(event);
        }
    } else if (auto* store = world.resource_mut<asset::Assets<T>>()) {
        for (const auto& event : store->take_events()) {
            keep(event);
        }
    }
    return ids;
}

}  // namespace

// When init fails, the half-built renderer is destroyed on return, so the destructor has to cope
// with members that were never filled.
Result<std::unique_ptr<Renderer>> Renderer::create(const RenderSettings& settings, const RenderSurface* surface) {
    std::unique_ptr<Renderer> renderer(new Renderer());
    if (Status s = renderer->init(settings, surface); !s) {
        return Error{s.error()};
    }
    return renderer;
}

// The order matters: caches need the device, passes need the layouts and the descriptor allocator,
// and frame slots need the shadow maps' binding. The first failure stops the chain.
Status Renderer::init(const RenderSettings& settings, const RenderSurface* surface) {
    settings_ = settings;
    if (Status s = init_device(surface); !s) {
        return s;
    }
    if (Status s = init_caches(); !s) {
        return s;
    }
    if (Status s = init_passes(); !s) {
        return s;
    }
    return init_frames();
}

// A null surface means headless: no swapchain is made and begin_window draws into an image of its
// own. With a window, the instance extensions must be known before the instance exists, and the
// surface can only be created from that instance.
Status Renderer::init_device(const RenderSurface* surface) {
    GpuOptions options{.validation = settings_.validation};
    if (surface != nullptr) {
        options.instance_extensions = surface->instance_extensions;
        options.swapchain = true;
    }
    auto gpu = GpuContext::create(options);
    if (!gpu) {
        return Error{gpu.error()};
    }
    gpu_ = std::move(*gpu);
    if (surface == nullptr) {
        return {};
    }
    auto created = surface->create_surface(gpu_->instance());
    if (!created) {
        return Error{"window surface: " + created.error()};
    }
    swapchain_ = std::make_unique<Swapchain>(*gpu_, *created);
    // Set before the rebuild below, because window_size() asks this callback.
    drawable_size_ = surface->drawable_size;
    return swapchain_->rebuild(window_size(), settings_.vsync);
}

Status Renderer::init_caches() {
    auto layouts = MeshLayouts::create(gpu_->device());
    if (!layouts) {
        return Error{layouts.error()};
    }
    layouts_ = *layouts;
    descriptors_ = std::make_unique<DescriptorAllocator>(gpu_->device());
    auto textures = TextureCache::create(*gpu_);
    if (!textures) {
        return Error{textures.error()};
    }
    textures_ = std::move(*textures);
    // Built from the descriptor allocator and the texture cache, so both come first here, and the
    // destructor drops this cache before them.
    materials_ = std::make_unique<MaterialCache>(*gpu_, *descriptors_, layouts_.material, *textures_);
    meshes_ = std::make_unique<MeshCache>(*gpu_);
    return {};
}

Status Renderer::init_passes() {
    // Pairs each module field with its SPIR-V. Each module is stored as soon as it is made, so if
    // a later one fails the destructor still finds the earlier ones.
    const std::pair<VkShaderModule BuiltinModules::*, std::span<const uint32_t>> builtin[] = {
        {&BuiltinModules::mesh_vert, shaders::mesh_vert()},
        {&BuiltinModules::pbr_frag, shaders::pbr_frag()},
        {&BuiltinModules::pbr_shadowed_frag, shaders::pbr_shadowed_frag()},
        {&BuiltinModules::lines_vert, shaders::lines_vert()},
        {&BuiltinModules::flat_frag, shaders::flat_frag()}};
    for (const auto& [module, spirv] : builtin) {
        auto made = create_shader_module(gpu_->device(), spirv);
        if (!made) {
            return Error{made.error()};
        }
        modules_.*module = *made;
    }
    pipelines_ = std::make_unique<PipelineCache>(gpu_->device(), layouts_.pipeline, modules_.mesh_vert,
                                                 modules_.lines_vert, modules_.flat_frag);
    auto shadow_maps = ShadowMaps::create(*gpu_, layouts_.view, shaders::shadow_vert());
    if (!shadow_maps) {
        return Error{shadow_maps.error()};
    }
    shadow_maps_ = std::move(*shadow_maps);
    auto sky = SkyPass::create(*gpu_, *descriptors_, layouts_.view);
    if (!sky) {
        return Error{sky.error()};
    }
    sky_ = std::move(*sky);
    auto post = PostChain::create(*gpu_);
    if (!post) {
        return Error{post.error()};
    }
    post_ = std::move(*post);
    return {};
}

Status Renderer::init_frames() {
    const VkDeviceSize alignment = gpu_->properties().limits.minUniformBufferOffsetAlignment;
    // Rounds the uniform's size up to a multiple of the device's alignment, as Vulkan requires of
    // uniform buffer offsets. With an alignment of 256, a size of 300 would give (300 + 255) / 256
    // * 256 = 512, and a size of 256 would stay 256.
    view_stride_ = (sizeof(gpu_layout::ViewUniform) + alignment - 1) / alignment * alignment;
    for (FrameSlot& slot : frames_) {
        if (Status s = slot.create(*gpu_, *descriptors_, layouts_.view, shadow_maps_->binding()); !s) {
            return s;
        }
    }
    return {};
}

// Without a device nothing else was made, so there is nothing to release. Otherwise the GPU must
// be idle before anything is destroyed, and users go before what they were built from, with the
// layouts last. The device outlives this body: gpu_ is the first member declared, so it is
// destroyed last.
Renderer::~Renderer() {
    if (!gpu_) {
        return;
    }
    vkDeviceWaitIdle(gpu_->device());
    overlays_.clear();
    // With the device idle the commands of all slots are complete, so each slot's captures can be
    // finished here, not just those of one slot as in render.
    for (uint32_t i = 0; i < frames_in_flight; ++i) {
        finish_screenshots(i);
    }
    writing_.clear();  // waits for the PNG writers
    for (FrameSlot& slot : frames_) {
        slot.destroy(*gpu_);
    }
    image_targets_.clear();
    headless_color_ = Image{};
    window_target_ = ViewTarget{};
    swapchain_.reset();
    pipelines_.reset();
    shadow_maps_.reset();
    sky_.reset();
    post_.reset();
    // Modules that init never reached are still VK_NULL_HANDLE, which vkDestroyShaderModule
    // ignores.
    for (VkShaderModule module :
         {modules_.mesh_vert, modules_.pbr_frag, modules_.pbr_shadowed_frag, modules_.lines_vert, modules_.flat_frag}) {
        vkDestroyShaderModule(gpu_->device(), module, nullptr);
    }
    for (auto& [name, module] : custom_modules_) {
        vkDestroyShaderModule(gpu_->device(), module, nullptr);
    }
    meshes_.reset();
    materials_.reset();
    textures_.reset();
    descriptors_.reset();
    layouts_.destroy(gpu_->device());
}

glm::uvec2 Renderer::window_size() const {
    if (drawable_size_) {
        return drawable_size_();
    }
    return settings_.headless_size;
}

// `retired` is the current slot's list, which render empties only after that slot's fence has
// signalled again. Objects put there therefore outlive the other frames that may still be using
// them.
void Renderer::invalidate_changed_assets(ecs::World& world, RetiredObjects& retired) {
    for (asset::AssetId id : changed_ids(world, mesh_events_)) {
        meshes_->invalidate(id, retired);
    }
    for (asset::AssetId id : changed_ids(world, image_events_)) {
        textures_->invalidate(id, retired);
    }
}

Status Renderer::render(const ExtractedFrame& frame, ecs::World& world) {
    // Only vsync and the headless size follow the resource while running; the other settings stay
    // as given at creation. The |= keeps a stale mark left by an earlier frame.
    if (const auto* settings = world.resource<RenderSettings>()) {
        swapchain_stale_ |= settings->vsync != settings_.vsync;
        settings_.vsync = settings->vsync;
        settings_.headless_size = settings->headless_size;
    }
    const uint32_t slot_index = static_cast<uint32_t>(frame_number_ % frames_in_flight);
    FrameSlot& slot = frames_[slot_index];
    // Once this fence signals, the GPU is done with the slot's previous frame, so its command
    // buffer and retired objects can be reused or freed.
    if (VkResult r = vkWaitForFences(gpu_->device(), 1, &slot.fence, VK_TRUE, kFenceTimeoutNs); r != VK_SUCCESS) {
        return vk_error("waiting for a frame", r == VK_TIMEOUT ? VK_ERROR_DEVICE_LOST : r);
    }
    slot.retired.clear();
    finish_screenshots(slot_index);
    deliver_screenshots(world);
    // Must follow the clear above: objects retired before it would be freed at once, while another
    // frame in flight could still be reading them.
    invalidate_changed_assets(world, slot.retired);
    post_->begin_frame(slot_index, frame_number_, slot.retired);

    // Stays empty when headless or when no swapchain image could be had; submit then skips both
    // the semaphores and the present.
    std::optional<uint32_t> image_index;
    if (Status s = begin_window(slot, image_index); !s) {
        return s;
    }
    if (Status s = prepare_image_targets(frame, world); !s) {
        return s;
    }
    if (Status s = upload_frame_data(frame, world, slot); !s) {
        return s;
    }
    prepare_overlays(frame, world, slot_index);
    vkResetCommandBuffer(slot.cmd, 0);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(slot.cmd, &begin);
    record_views(frame, world, slot);
    // Screenshots are captured before the target moves to its final layout: ready to present with
    // a swapchain, ready to sample without one.
    if (window_active_) {
        capture_screenshots(world, slot, slot_index);
        window_target_.finish(slot.cmd,
                              swapchain_ ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    vkEndCommandBuffer(slot.cmd);
    if (Status s = submit(slot, image_index); !s) {
        return s;
    }
    // Runs after the submit but uses this slot's list, so what it retires waits for the fence of
    // the frame just submitted.
    materials_->sweep(frame_number_, slot.retired);
    // Gizmos last one frame: they are cleared once the frame that drew them is submitted. An error
    // return above leaves them in place.
    if (auto* gizmos = world.resource_mut<Gizmos>()) {
        gizmos->clear();
    }
    ++frame_number_;
    return {};
}

Status Renderer::submit(FrameSlot& slot, std::optional<uint32_t> image_index) {
    VkCommandBufferSubmitInfo buffer{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    buffer.commandBuffer = slot.cmd;
    VkSemaphoreSubmitInfo wait{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    VkSemaphoreSubmitInfo signal{VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO};
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &buffer;
    // The commands wait until the acquired image is available, and presenting waits until they are
    // done. The signal semaphore belongs to the image, not the slot, because the slot's fence does
    // not tell when the present has finished with it.
    if (image_index) {
        wait.semaphore = slot.acquired;
        wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        signal.semaphore = swapchain_->rendered(*image_index);
        signal.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
        submit.waitSemaphoreInfoCount = 1;
        submit.pWaitSemaphoreInfos = &wait;
        submit.signalSemaphoreInfoCount = 1;
        submit.pSignalSemaphoreInfos = &signal;
    }
    // Reset only here, right before the submit. Had render reset it after its wait, an early error
    // return would leave it unsignalled and the next wait on this slot would time out.
    vkResetFences(gpu_->device(), 1, &slot.fence);
    if (VkResult r = vkQueueSubmit2(gpu_->queue(), 1, &submit, slot.fence); r != VK_SUCCESS) {
        // The fence will never signal: leave it signalled so shutdown does not wait forever.
        VkSubmitInfo2 empty{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
        vkQueueSubmit2(gpu_->queue(), 1, &empty, slot.fence);
        return vk_error("vkQueueSubmit2", r);
    }
    if (image_index) {
        auto presented = swapchain_->present(*image_index);
        if (!presented) {
            return Error{presented.error()};
        }
        // A false result is no error: the swapchain no longer suits the window and is rebuilt next
        // frame.
        swapchain_stale_ |= !*presented;
    }
    return {};
}

Status Renderer::begin_window(FrameSlot& slot, std::optional<uint32_t>& image_index) {
    const glm::uvec2 size = window_size();
    // Cleared first, so each early return below means that the window is not drawn this frame;
    // image targets still are.
    window_active_ = false;
    if (!swapchain_) {
        if (size.x == 0 || size.y == 0) {
            return {};
        }
        window_active_ = true;
        if (!headless_color_ || headless_color_.desc().width != size.x || headless_color_.desc().height != size.y) {
            ImageDesc desc{size.x, size.y};
            desc.format = VK_FORMAT_R8G8B8A8_SRGB;
            desc.usage =
                VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
            auto image = Image::create(*gpu_, desc);
            if (!image) {
                return Error{image.error()};
            }
            // The assignment below releases the old image, which needs an idle GPU. The wait is
            // costly but happens only when the size changes or on first use.
            vkDeviceWaitIdle(gpu_->device());  // the old frame and its depth may still be in use
            headless_color_ = std::move(*image);
            return window_target_.set_color(*gpu_, headless_color_.handle(), headless_color_.view(), desc.format, size,
                                            VK_IMAGE_LAYOUT_UNDEFINED);
        }
        // The same image is used again, so the layout the last frame left it in is carried on.
        // Passing UNDEFINED would allow its contents to be discarded.
        return window_target_.set_color(*gpu_, headless_color_.handle(), headless_color_.view(),
                                        headless_color_.desc().format, size, window_target_.layout());
    }
    // A swapchain that is not ready asks for a rebuild each frame, which is how drawing resumes
    // after the window is restored.
    if (swapchain_stale_ || size != swapchain_->extent() || !swapchain_->ready()) {
        if (Status s = swapchain_->rebuild(size, settings_.vsync); !s) {
            return s;
        }
        swapchain_stale_ = false;
    }
    if (!swapchain_->ready()) {
        return {};  // minimised: nothing to draw into
    }
    auto acquired = swapchain_->acquire(slot.acquired);
    if (!acquired) {
        return Error{acquired.error()};
    }
    // No image this time, though not a failure: the window is skipped for this frame and the
    // swapchain rebuilt in the next.
    if (!*acquired) {
        swapchain_stale_ = true;
        return {};
    }
    image_index = *acquired;
    window_active_ = true;
    // UNDEFINED because the old contents of a swapchain image are not needed.
    return window_target_.set_color(*gpu_, swapchain_->image(**acquired), swapchain_->view(**acquired),
                                    swapchain_->format(), swapchain_->extent(), VK_IMAGE_LAYOUT_UNDEFINED);
}

}  // namespace engine::render
