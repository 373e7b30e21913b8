#pragma once
// A colour + depth target drawn with dynamic rendering, readable on the CPU: the smallest way to
// draw something outside the frame loop (tools, tests).

#include <array>
#include <cstdint>
#include <optional>

#include "engine/render/gpu/resources.hpp"
#include "engine/render/target.hpp"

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
    static constexpr VkFormat depth_format = ViewTarget::depth_format;

private:
    GpuContext* gpu_ = nullptr;
    Image color_;
    ViewTarget target_;
    bool drawn_ = false;
};

}  // namespace engine::render
