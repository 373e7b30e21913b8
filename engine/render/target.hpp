#pragma once
// The attachments one colour image is drawn with: the colour image itself (owned elsewhere),
// a depth image, and multisampled colour and depth when a view asks for 4 samples. Tracks the
// colour image's layout across the views of a frame, so a later camera can draw over an
// earlier one.

#include <optional>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "engine/render/extract.hpp"
#include "engine/render/gpu/resources.hpp"

namespace engine::render {

class ViewTarget {
public:
    static constexpr VkFormat depth_format = VK_FORMAT_D32_SFLOAT;

    // Points the target at a colour image; depth and multisample images follow its size. With
    // `keep_depth` the (resolved) depth is stored and can be sampled after the view.
    Status set_color(GpuContext& gpu, VkImage image, VkImageView view, VkFormat format, glm::uvec2 size,
                     VkImageLayout layout, bool keep_depth = false);
    // Starts dynamic rendering for `view` (cleared or loaded, depth always cleared) with the
    // viewport set; `samples` is 1 or 4.
    Status begin(GpuContext& gpu, VkCommandBuffer cmd, const ExtractedView& view, uint32_t samples);
    // The same over `viewport` with `clear` (none: loaded).
    Status begin(GpuContext& gpu, VkCommandBuffer cmd, const Viewport& viewport, const std::optional<glm::vec4>& clear,
                 uint32_t samples);
    // Starts dynamic rendering over the whole single-sampled picture for overlays: colour kept,
    // depth cleared to far (0, reversed Z).
    void begin_overlay(VkCommandBuffer cmd);
    void end(VkCommandBuffer cmd);
    // Makes the colour image ready to be drawn over by a pass, after all earlier work on it.
    void attach(VkCommandBuffer cmd);
    // Moves the colour image to `layout` (sampling, presenting, copying).
    void finish(VkCommandBuffer cmd, VkImageLayout layout);

    VkImage color_image() const { return color_; }
    VkImageView color_view() const { return color_view_; }
    // The single-sampled depth; after a view begun with `keep_depth`, in DEPTH_ATTACHMENT_OPTIMAL.
    const Image& depth() const { return depth_; }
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
    bool keep_depth_ = false;
    Image depth_;
    Image msaa_color_;
    Image msaa_depth_;
};

}  // namespace engine::render
