#pragma once
// A colour + depth target drawn with dynamic rendering, readable on the CPU. Used for render-to-
// image cameras, headless runs and tests.

#include <array>
#include <cstdint>
#include <optional>

#include "engine/render/gpu/resources.hpp"

namespace engine::render {

class OffscreenTarget {
public:
    static Result<OffscreenTarget> create(GpuContext& gpu, uint32_t width, uint32_t height,
                                          VkFormat color_format = VK_FORMAT_R8G8B8A8_UNORM);

    // Starts rendering into the target: colour cleared to `clear` or kept, depth cleared to far.
    void begin(VkCommandBuffer cmd, std::optional<std::array<float, 4>> clear);
    // Ends rendering and leaves the colour image shader-readable (so materials can sample it).
    void end(VkCommandBuffer cmd);

    // Tightly packed RGBA8 pixels of the last finished frame.
    Result<std::vector<std::byte>> read_pixels(GpuContext& gpu) const;

    const Image& color() const { return color_; }
    uint32_t width() const { return color_.desc().width; }
    uint32_t height() const { return color_.desc().height; }
    VkFormat color_format() const { return color_.desc().format; }
    static constexpr VkFormat depth_format = VK_FORMAT_D32_SFLOAT;

private:
    Image color_;
    Image depth_;
    VkImageLayout color_layout_ = VK_IMAGE_LAYOUT_UNDEFINED;
};

}  // namespace engine::render
