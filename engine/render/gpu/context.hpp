#pragma once
// The Vulkan device the renderer draws with: instance, optional validation, one graphics queue.
// Vulkan 1.3 with dynamic rendering and synchronization2 is required; anything less is refused
// with a reason instead of a crash.
//
// engine/render/gpu/ is the engine's GPU layer: the device, buffers and images, descriptor layouts,
// shader modules and pipelines, sampled textures and retired objects. It is public to the engine
// modules that draw (engine/ui records its pass with it, through the renderer's overlay hook) and
// private to the game, which never includes Vulkan.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "engine/base/result.hpp"

namespace engine::render {

// Frames the CPU may record while the GPU still works on earlier ones; each has its own slot of
// per-frame resources.
inline constexpr uint32_t frames_in_flight = 2;

struct GpuOptions {
    // Turn on the Khronos validation layer and report its messages through the log.
    bool validation = false;
    // Instance extensions a window system needs (surface creation); empty when headless.
    std::vector<std::string> instance_extensions;
    // Ask for the swapchain device extension (windowed rendering).
    bool swapchain = false;
};

// Counts what the validation layer reported; tests fail on any error.
struct ValidationReport {
    std::atomic<uint32_t> errors{0};
    std::atomic<uint32_t> warnings{0};
};

class GpuContext {
public:
    static Result<std::unique_ptr<GpuContext>> create(const GpuOptions& options);
    ~GpuContext();
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    VkInstance instance() const { return instance_; }
    VkPhysicalDevice physical_device() const { return physical_device_; }
    VkDevice device() const { return device_; }
    VkQueue queue() const { return queue_; }
    uint32_t queue_family() const { return queue_family_; }
    const VkPhysicalDeviceProperties& properties() const { return properties_; }
    // CPU implementations (lavapipe) make anisotropic filtering unbearably slow: it stays off there.
    bool is_cpu_device() const { return properties_.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU; }
    bool validation_enabled() const { return messenger_ != VK_NULL_HANDLE; }
    const ValidationReport& validation() const { return *report_; }

    // A memory type index with `type_bits` allowed and all of `flags`; UINT32_MAX when none.
    uint32_t find_memory_type(uint32_t type_bits, VkMemoryPropertyFlags flags) const;

    // Records commands with `record` into a one-time buffer, submits and waits for it.
    template <typename F>
    void submit_and_wait(F&& record) {
        VkCommandBuffer cmd = begin_one_time();
        record(cmd);
        end_one_time(cmd);
    }
    VkCommandBuffer begin_one_time();
    void end_one_time(VkCommandBuffer cmd);
    // How many times submit_and_wait has held the CPU until the GPU was idle; a steady frame adds none.
    uint64_t full_waits() const { return full_waits_; }

private:
    GpuContext() = default;

    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_device_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    uint32_t queue_family_ = 0;
    VkCommandPool transfer_pool_ = VK_NULL_HANDLE;
    uint64_t full_waits_ = 0;
    VkPhysicalDeviceProperties properties_{};
    VkPhysicalDeviceMemoryProperties memory_{};
    std::unique_ptr<ValidationReport> report_ = std::make_unique<ValidationReport>();

    friend struct ContextBuilder;
};

// Text of a VkResult for messages.
const char* vk_result_text(VkResult result);
// The error of a failed Vulkan call: "<what> failed: <result text>".
Error vk_error(const char* what, VkResult result);

}  // namespace engine::render
