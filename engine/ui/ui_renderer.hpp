#pragma once
// Draws a UiDrawList with Vulkan into whatever colour target the caller is rendering to (dynamic
// rendering already begun, e.g. after the 3D cameras of that target). Straight-alpha blending
// happens in linear light when the target has an sRGB format.
//
// One frame at a time: the caller must not record a new draw while an earlier one may still run.
#include <memory>
#include <unordered_map>
#include <vector>
#include <glm/vec2.hpp>
#include <vulkan/vulkan.h>
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/base/result.hpp"
#include "engine/render/gpu/context.hpp"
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
    // Shaders, layouts and buffers on `gpu`, which must outlive the renderer.
    static Result<std::unique_ptr<UiRenderer>> create(render::GpuContext& gpu);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Outside rendering: uploads the textures the list uses and fills the frame's buffers.
    Status prepare(const UiDrawList& list, const asset::Assets<asset::Image>* images);
    // Inside rendering: records the prepared list's draws over a target of `size` physical px.
    // Materials whose shader is not registered are skipped (logged once).
    void record(VkCommandBuffer cmd, const UiDrawList& list, const UiMaterialShaders* shaders,
                UiTargetFormat format, glm::uvec2 size);
    // Forgets the GPU copy of an image whose pixels changed (glyph atlas pages, edited pictures).
    void invalidate(asset::AssetId image);

private:
    struct Impl;
    explicit UiRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
