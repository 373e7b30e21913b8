#pragma once
// Draws UiDrawLists with Vulkan into whatever colour target the caller is rendering to (dynamic
// rendering already begun, e.g. after the 3D cameras of that target). Straight-alpha blending
// happens in linear light when the target has an sRGB format.
//
// Frames in flight: each frame slot has its own buffers and descriptor sets, so preparing one
// slot never rewrites what the GPU may still read for another.
#include <vulkan/vulkan.h>
#include <glm/vec2.hpp>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/base/result.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/overlay.hpp"
#include "engine/ui/draw_list.hpp"
#include "engine/ui/ui_material.hpp"

namespace engine::ui {

// The formats of the attachments the UI is drawn with.
struct UiTargetFormat {
    VkFormat color = VK_FORMAT_R8G8B8A8_SRGB;
    VkFormat depth = VK_FORMAT_D32_SFLOAT;  // UNDEFINED when the rendering has no depth attachment
    bool operator==(const UiTargetFormat&) const = default;
};

class UiRenderer {
public:
    // As many frames as the render module keeps in flight.
    static constexpr uint32_t slot_count = render::frames_in_flight;

    // Shaders, layouts and buffers on `gpu`, which must outlive the renderer.
    static Result<std::unique_ptr<UiRenderer>> create(render::GpuContext& gpu);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Outside rendering, once a frame: uploads the textures `lists` use and fills frame slot
    // `slot` (below slot_count) with them, for record() to draw by index. Images `targets` finds
    // are sampled from the renderer's render target instead of an upload. The GPU must be done
    // with the slot's previous frame; GPU copies retired since then are released.
    Status prepare(std::span<const UiDrawList* const> lists, const asset::Assets<asset::Image>* images, uint32_t slot,
                   const render::RenderTargetLookup& targets = {});
    // Inside rendering: records list `index` of the slot's last prepare (`list` is that list) over
    // a target of `size` physical px. Materials whose shader is not registered are skipped
    // (logged once).
    void record(VkCommandBuffer cmd, uint32_t slot, size_t index, const UiDrawList& list,
                const UiMaterialShaders* shaders, UiTargetFormat format, glm::uvec2 size);
    // Forgets the GPU copy of an image whose pixels changed (glyph atlas pages, edited pictures);
    // frames in flight keep the old copy until they are done.
    void invalidate(asset::AssetId image);

private:
    struct Impl;
    explicit UiRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
