#pragma once
// The renderer: owns the device and every GPU-side copy, and draws an extracted frame into the
// window (or headless frame) and image targets. One instance per app, used from the main thread.

#include <array>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/ecs/messages.hpp"
#include "engine/render/extract.hpp"
#include "engine/render/frame_slot.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu/texture_cache.hpp"
#include "engine/render/material_cache.hpp"
#include "engine/render/mesh_cache.hpp"
#include "engine/render/overlay.hpp"
#include "engine/render/pipeline_cache.hpp"
#include "engine/render/post_chain.hpp"
#include "engine/render/settings.hpp"
#include "engine/render/shadow_maps.hpp"
#include "engine/render/sky_pass.hpp"
#include "engine/render/swapchain.hpp"
#include "engine/render/target.hpp"
#include "engine/render/window_surface.hpp"

namespace engine::render {

class Renderer {
public:
    // The device, caches and frame resources; the reason when no usable Vulkan device exists.
    static Result<std::unique_ptr<Renderer>> create(const RenderSettings& settings, const RenderSurface* surface);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Size of the window target now (the headless frame without a window); zero while minimised.
    glm::uvec2 window_size() const;
    // Draws `frame`, reading assets, gizmos, custom shaders and screenshot requests from `world`.
    // An error means the device is unusable (lost); the caller should stop.
    Status render(const ExtractedFrame& frame, ecs::World& world);
    // Waits for the GPU, then copies out the last finished picture of a target (RGBA8 rows).
    Result<std::vector<std::byte>> read_target(const RenderTarget& target);
    GpuContext& gpu() { return *gpu_; }
    const Swapchain* swapchain() const { return swapchain_.get(); }

    // An image that cameras draw into and materials sample.
    struct ImageTarget {
        Image color;
        ViewTarget target;
    };
    // A screenshot between its capture and the delivery of its result.
    struct PendingShot {
        ecs::Entity entity;
        std::filesystem::path path;
        Buffer pixels;
        glm::uvec2 size{0};
        bool bgra = false;
        std::string failure;  // set when the capture itself failed
        std::future<Status> written;
    };

private:
    Renderer() = default;
    Status init(const RenderSettings& settings, const RenderSurface* surface);
    // The steps of init: the device and the window's swapchain; the layouts and the caches of
    // GPU copies; the built-in shaders and passes; the frames in flight.
    Status init_device(const RenderSurface* surface);
    Status init_caches();
    Status init_passes();
    Status init_frames();
    Status begin_window(FrameSlot& slot, std::optional<uint32_t>& image_index);
    Status prepare_image_targets(const ExtractedFrame& frame, ecs::World& world);
    Status upload_frame_data(const ExtractedFrame& frame, const ecs::World& world, FrameSlot& slot);
    void record_views(const ExtractedFrame& frame, ecs::World& world, FrameSlot& slot);
    // What one draw binds.
    struct DrawState {
        const GpuMesh* mesh = nullptr;
        VkDescriptorSet set = VK_NULL_HANDLE;
        PipelineVariant variant;
        VkPipeline pipeline = VK_NULL_HANDLE;
    };
    DrawState resolve_draw(const ExtractedFrame& frame, const ecs::World& world, const DrawItem& draw,
                           const DrawItem* previous, const DrawState& before, const PipelineVariant& base);
    // Records `draws`, whose instances start at `next_instance` (advanced past them).
    void record_draws(const ExtractedFrame& frame, const ecs::World& world, const std::vector<uint32_t>& draws,
                      VkCommandBuffer cmd, const PipelineVariant& base, uint32_t& next_instance);
    // Draws the view's shadow maps; casters' instances start at `caster_instance`.
    void record_shadows(const ExtractedFrame& frame, const ecs::World& world, const ExtractedView& view,
                        FrameSlot& slot, uint32_t view_offset, uint32_t caster_instance);
    // Records view `index` (its shadows, then its draws) into its target, through its post
    // effects when it has any.
    void record_view(const ExtractedFrame& frame, ecs::World& world, FrameSlot& slot, size_t index, ViewTarget& target,
                     uint32_t instance, uint32_t caster_instance);
    // Makes the passes of overlay makers not seen before, then lets every pass upload.
    void prepare_overlays(const ExtractedFrame& frame, ecs::World& world, uint32_t slot_index);
    // After all cameras: runs the overlay passes over each image target (then leaves it sampleable)
    // and over the window. `last_views` holds each drawn target's last view.
    void record_overlays(const ExtractedFrame& frame, const ecs::World& world, const std::vector<uint32_t>& last_views,
                         VkCommandBuffer cmd, uint32_t slot_index);
    // Runs the overlay passes over `target` (`drawn`), whose last camera is view `last_view` (or none).
    void record_overlays_over(const RenderTarget& drawn, uint32_t last_view, ViewTarget& target, VkCommandBuffer cmd,
                              uint32_t slot_index);
    // Clears the window to the ClearColor resource, for a frame with no camera on it.
    void clear_window(const ecs::World& world, VkCommandBuffer cmd);
    void record_gizmos(const ExtractedFrame& frame, VkCommandBuffer cmd, const PipelineVariant& base, uint32_t count);
    void invalidate_changed_assets(ecs::World& world, RetiredObjects& retired);
    VkShaderModule custom_module(const std::string& name, const ecs::World& world);
    ViewTarget* target_of(const RenderTarget& target);
    void capture_screenshots(ecs::World& world, FrameSlot& slot, uint32_t slot_index);
    void finish_screenshots(uint32_t slot_index);
    void deliver_screenshots(ecs::World& world);
    Status submit(FrameSlot& slot, std::optional<uint32_t> image_index);

    std::unique_ptr<GpuContext> gpu_;
    RenderSettings settings_;
    std::function<glm::uvec2()> drawable_size_;
    MeshLayouts layouts_;
    std::unique_ptr<DescriptorAllocator> descriptors_;
    std::unique_ptr<TextureCache> textures_;
    std::unique_ptr<MaterialCache> materials_;
    std::unique_ptr<MeshCache> meshes_;
    std::unique_ptr<PipelineCache> pipelines_;
    std::unique_ptr<ShadowMaps> shadow_maps_;
    std::unique_ptr<SkyPass> sky_;
    std::unique_ptr<PostChain> post_;
    // The built-in shader modules, by name.
    struct BuiltinModules {
        VkShaderModule mesh_vert = VK_NULL_HANDLE;
        VkShaderModule pbr_frag = VK_NULL_HANDLE;           // the standard material
        VkShaderModule pbr_shadowed_frag = VK_NULL_HANDLE;  // the standard material under shadow maps
        VkShaderModule lines_vert = VK_NULL_HANDLE;
        VkShaderModule flat_frag = VK_NULL_HANDLE;
    };
    BuiltinModules modules_;
    std::unordered_map<std::string, VkShaderModule> custom_modules_;
    std::array<FrameSlot, frames_in_flight> frames_;
    uint64_t frame_number_ = 0;
    std::unique_ptr<Swapchain> swapchain_;
    bool swapchain_stale_ = false;
    bool window_active_ = false;  // the window target has an image this frame
    ViewTarget window_target_;
    Image headless_color_;
    std::unordered_map<asset::AssetId, std::unique_ptr<ImageTarget>> image_targets_;
    std::array<std::vector<std::unique_ptr<PendingShot>>, frames_in_flight> captured_;
    std::vector<std::unique_ptr<PendingShot>> writing_;
    std::vector<std::unique_ptr<OverlayPass>> overlays_;
    std::vector<bool> overlay_ready_;  // per pass: its prepare succeeded this frame
    size_t overlay_makers_seen_ = 0;
    size_t view_stride_ = 0;
    ecs::MessageCursor<asset::AssetEvent<asset::Mesh>> mesh_events_;
    ecs::MessageCursor<asset::AssetEvent<asset::Image>> image_events_;
};

}  // namespace engine::render
