#pragma once
// The attachments one colour image is drawn with: the colour image itself (owned elsewhere),
// a depth image, and multisampled colour and depth when a view asks for 4 samples. Tracks the
// colour image's layout across the views of a frame, so a later camera can draw over an
// earlier one.

#include <glm/vec2.hpp>

#include "engine/render/extract.hpp"
#include "engine/render/gpu/resources.hpp"

namespace engine::render {

class ViewTarget {
public:
    static constexpr VkFormat depth_format = VK_FORMAT_D32_SFLOAT;

    // Points the target at a colour image; depth and multisample images follow its size.
    Status set_color(GpuContext& gpu, VkImage image, VkImageView view, VkFormat format, glm::uvec2 size,
                     VkImageLayout layout);
    // Starts dynamic rendering for `view` (cleared or loaded, depth always cleared) with the
    // viewport set; `samples` is 1 or 4.
    Status begin(GpuContext& gpu, VkCommandBuffer cmd, const ExtractedView& view, uint32_t samples);
    // Starts dynamic rendering over the whole single-sampled picture for overlays: colour kept,
    // depth cleared to far (0, reversed Z).
    void begin_overlay(VkCommandBuffer cmd);
    void end(VkCommandBuffer cmd);
    // Moves the colour image to `layout` (sampling, presenting, copying).
    void finish(VkCommandBuffer cmd, VkImageLayout layout);

    VkImage color_image() const { return color_; }
    VkFormat format() const { return format_; }
    glm::uvec2 size() const { return size_; }
    VkImageLayout layout() const { return layout_; }

private:
    Status ensure_multisampled(GpuContext& gpu);

    VkImage color_ = VK_NULL_HANDLE;
    VkImageView color_view_ = VK_NULL_HANDLE;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    glm::uvec2 size_{0};
    VkImageLayout layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
    Image depth_;
    Image msaa_color_;
    Image msaa_depth_;
};

}  // namespace engine::render
