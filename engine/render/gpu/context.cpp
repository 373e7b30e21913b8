/*
 * Brings up the Vulkan instance, device, graphics queue and transfer command pool, and takes them
 * down in reverse order. GpuContext::create starts from an empty context and lets ContextBuilder
 * fill it in two steps: the instance, then a device picked from those the instance lists. A step
 * that fails returns an error, and the destructor then releases what exists by testing handles for
 * null. Validation messages arrive through a callback that logs them and counts them in the
 * context's report. Once created, the context serves memory type lookups and short command buffers
 * that the CPU waits for.
 */
#include "engine/render/gpu/context.hpp"

#include <algorithm>
#include <cstring>

#include "engine/base/log.hpp"

namespace engine::render {

namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Vulkan may call this from whichever thread made the offending call, so the counters it bumps are
// atomic. `user` is the ValidationReport that install_messenger registered.
VKAPI_ATTR VkBool32 VKAPI_CALL on_validation_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                     VkDebugUtilsMessageTypeFlagsEXT,
                                                     const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    auto* report = static_cast<ValidationReport*>(user);
    auto logger = log::get("engine::render");
    const char* text = data != nullptr && data->pMessage != nullptr ? data->pMessage : "";
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        report->errors.fetch_add(1);
        logger->error("vulkan validation: {}", text);
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        report->warnings.fetch_add(1);
        logger->warn("vulkan validation: {}", text);
    }
    // VK_FALSE lets the Vulkan call that caused the message carry on; VK_TRUE would abort it.
    return VK_FALSE;
}

// Enumerates twice, first for the count and then for the entries. With no layers installed the
// list is empty and the answer is false.
bool has_layer(const char* name) {
    uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [&](const VkLayerProperties& l) { return std::strcmp(l.layerName, name) == 0; });
}

struct DeviceChoice {
    VkPhysicalDevice device = VK_NULL_HANDLE;
    uint32_t queue_family = 0;
    // Starts below the lowest device score, 0, so even a device of an unlisted type beats having
    // none.
    int score = -1;
};

int device_type_score(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

// Chaining features13 behind the features struct makes one query fill both. The 1.3 struct is
// meant for devices of that version, which is why choose_device checks apiVersion first.
bool supports_required_features(VkPhysicalDevice device) {
    VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &features13};
    vkGetPhysicalDeviceFeatures2(device, &features);
    return features13.dynamicRendering && features13.synchronization2;
}

bool has_device_extension(VkPhysicalDevice device, const char* name) {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> extensions(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, extensions.data());
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

// Drops devices that lack something required, then keeps the highest score among the rest. When
// none qualifies, the result still holds a null device, which create_device turns into an error.
DeviceChoice choose_device(VkInstance instance, bool swapchain) {
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    DeviceChoice best;
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(device, &properties);
        if (properties.apiVersion < VK_API_VERSION_1_3 || !supports_required_features(device)) {
            continue;
        }
        // Headless use skips this test, so a device that cannot present is still eligible there.
        if (swapchain && !has_device_extension(device, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
            continue;
        }
        uint32_t family_count = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, nullptr);
        std::vector<VkQueueFamilyProperties> families(family_count);
        vkGetPhysicalDeviceQueueFamilyProperties(device, &family_count, families.data());
        for (uint32_t i = 0; i < family_count; ++i) {
            if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) == 0) {
                continue;
            }
            const int score = device_type_score(properties.deviceType);
            // The strict comparison keeps the first device on a tie: with an integrated GPU (3)
            // followed by two discrete ones (4), the first discrete one wins.
            if (score > best.score) {
                best = DeviceChoice{device, i, score};
            }
            // The first family with graphics support settles this device; later families would get
            // the same score anyway.
            break;
        }
    }
    return best;
}

}  // namespace

// GpuContext names this struct as a friend, so it has to sit in engine::render itself; inside the
// unnamed namespace it would be a different type without access to the private handles.
struct ContextBuilder {
    static Status create_instance(GpuContext& ctx, const GpuOptions& options) {
        std::vector<const char*> extensions;
        for (const std::string& name : options.instance_extensions) {
            // These pointers borrow from the strings in `options`, which outlive the
            // vkCreateInstance call below.
            extensions.push_back(name.c_str());
        }
        std::vector<const char*> layers;
        // A missing layer only costs a warning. Asking Vulkan for it regardless would fail
        // instance creation with VK_ERROR_LAYER_NOT_PRESENT.
        const bool validation = options.validation && has_layer(kValidationLayer);
        if (options.validation && !validation) {
            log::get("engine::render")->warn("vulkan: validation requested but {} is not installed", kValidationLayer);
        }
        if (validation) {
            layers.push_back(kValidationLayer);
            // install_messenger looks up its entry point from this extension, so it is enabled
            // together with the layer.
            extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        }
        VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
        app.pApplicationName = "brickfire";
        app.pEngineName = "brickfire-engine";
        app.apiVersion = VK_API_VERSION_1_3;
        VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
        info.pApplicationInfo = &app;
        info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        info.enabledLayerCount = static_cast<uint32_t>(layers.size());
        info.ppEnabledLayerNames = layers.data();
        if (VkResult r = vkCreateInstance(&info, nullptr, &ctx.instance_); r != VK_SUCCESS) {
            // Vulkan does not promise a usable output handle after a failure; null keeps the
            // destructor from destroying it.
            ctx.instance_ = VK_NULL_HANDLE;
            return vk_error("vkCreateInstance", r);
        }
        if (validation) {
            install_messenger(ctx);
        }
        return {};
    }

    static void install_messenger(GpuContext& ctx) {
        // Extension functions are fetched at run time from the instance. If the lookup gives null,
        // messenger_ stays null and validation_enabled() reports false, even though the layer is
        // loaded.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(ctx.instance_, "vkCreateDebugUtilsMessengerEXT"));
        if (create == nullptr) {
            return;
        }
        VkDebugUtilsMessengerCreateInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
        info.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                           VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        info.pfnUserCallback = on_validation_message;
        // The report lives on the heap under report_, so its address stays fixed for as long as
        // the messenger can call back.
        info.pUserData = ctx.report_.get();
        create(ctx.instance_, &info, nullptr, &ctx.messenger_);
    }

    // Needs the instance from create_instance. The device's properties and memory types are cached
    // in the context here, and find_memory_type depends on that copy.
    static Status create_device(GpuContext& ctx, const GpuOptions& options) {
        DeviceChoice choice = choose_device(ctx.instance_, options.swapchain);
        if (choice.device == VK_NULL_HANDLE) {
            return Error{"no Vulkan 1.3 device with dynamic rendering and a graphics queue"};
        }
        ctx.physical_device_ = choice.device;
        ctx.queue_family_ = choice.queue_family;
        vkGetPhysicalDeviceProperties(choice.device, &ctx.properties_);
        vkGetPhysicalDeviceMemoryProperties(choice.device, &ctx.memory_);

        const float priority = 1.0f;
        VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        queue.queueFamilyIndex = choice.queue_family;
        queue.queueCount = 1;
        queue.pQueuePriorities = &priority;

        VkPhysicalDeviceVulkan13Features features13{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES};
        // Both features were confirmed by choose_device, but Vulkan leaves a feature off unless it
        // is enabled at device creation.
        features13.dynamicRendering = VK_TRUE;
        features13.synchronization2 = VK_TRUE;
        VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2, &features13};
        VkPhysicalDeviceFeatures available{};
        vkGetPhysicalDeviceFeatures(choice.device, &available);
        // Optional features are copied from what the device offers. Requesting an unsupported one
        // would make vkCreateDevice fail, while this way the device is still usable without them.
        features.features.fillModeNonSolid = available.fillModeNonSolid;
        features.features.wideLines = available.wideLines;

        std::vector<const char*> extensions;
        if (options.swapchain) {
            extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        }
        // Features travel through the pNext chain, so pEnabledFeatures has to stay null; Vulkan
        // forbids giving both.
        VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &features};
        info.queueCreateInfoCount = 1;
        info.pQueueCreateInfos = &queue;
        info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
        info.ppEnabledExtensionNames = extensions.data();
        if (VkResult r = vkCreateDevice(choice.device, &info, nullptr, &ctx.device_); r != VK_SUCCESS) {
            // As with the instance, null tells the destructor there is no device to wait for or
            // destroy.
            ctx.device_ = VK_NULL_HANDLE;
            return vk_error("vkCreateDevice", r);
        }
        vkGetDeviceQueue(ctx.device_, choice.queue_family, 0, &ctx.queue_);

        VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
        // Buffers from this pool are short-lived: begin_one_time allocates one and end_one_time
        // frees it after a single submission.
        pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = choice.queue_family;
        if (VkResult r = vkCreateCommandPool(ctx.device_, &pool, nullptr, &ctx.transfer_pool_); r != VK_SUCCESS) {
            return vk_error("vkCreateCommandPool", r);
        }
        return {};
    }
};

Result<std::unique_ptr<GpuContext>> GpuContext::create(const GpuOptions& options) {
    // Plain `new` is used because the constructor is private and out of reach for make_unique. On
    // an early return below, the unique_ptr runs the destructor on the half-built context.
    std::unique_ptr<GpuContext> ctx(new GpuContext());
    if (Status s = ContextBuilder::create_instance(*ctx, options); !s) {
        return Error{s.error()};
    }
    if (Status s = ContextBuilder::create_device(*ctx, options); !s) {
        return Error{s.error()};
    }
    log::get("engine::render")
        ->info("vulkan device: {} (api {}.{}.{})", ctx->properties_.deviceName,
               VK_API_VERSION_MAJOR(ctx->properties_.apiVersion), VK_API_VERSION_MINOR(ctx->properties_.apiVersion),
               VK_API_VERSION_PATCH(ctx->properties_.apiVersion));
    return ctx;
}

// Copes with a partly built context. Objects created from the device by other code must already be
// gone when this runs, since the device is destroyed here.
GpuContext::~GpuContext() {
    if (device_ != VK_NULL_HANDLE) {
        // The pool and the device may not be destroyed while the GPU is still executing work that
        // uses them.
        vkDeviceWaitIdle(device_);
        if (transfer_pool_ != VK_NULL_HANDLE) {
            vkDestroyCommandPool(device_, transfer_pool_, nullptr);
        }
        vkDestroyDevice(device_, nullptr);
    }
    // The messenger goes after the device, so validation messages raised while destroying the
    // device are still reported, and before the instance that owns it.
    if (messenger_ != VK_NULL_HANDLE) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr) {
            destroy(instance_, messenger_, nullptr);
        }
    }
    if (instance_ != VK_NULL_HANDLE) {
        vkDestroyInstance(instance_, nullptr);
    }
}

// Returns the first match in the device's own order. If `type_bits` is 0b0110 and type 1 lacks one
// of the flags while type 2 has them all, the result is 2; type 0 is passed over whatever its
// flags.
uint32_t GpuContext::find_memory_type(uint32_t type_bits, VkMemoryPropertyFlags flags) const {
    for (uint32_t i = 0; i < memory_.memoryTypeCount; ++i) {
        if ((type_bits & (1u << i)) && (memory_.memoryTypes[i].propertyFlags & flags) == flags) {
            return i;
        }
    }
    return UINT32_MAX;
}

// The buffer must be handed to end_one_time to be submitted and freed. Nothing here locks the pool
// or the queue, so callers on several threads have to take turns.
VkCommandBuffer GpuContext::begin_one_time() {
    VkCommandBufferAllocateInfo alloc{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    alloc.commandPool = transfer_pool_;
    alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    alloc.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(device_, &alloc, &cmd);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    return cmd;
}

void GpuContext::end_one_time(VkCommandBuffer cmd) {
    vkEndCommandBuffer(cmd);
    VkCommandBufferSubmitInfo buffer{VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO};
    buffer.commandBuffer = cmd;
    VkSubmitInfo2 submit{VK_STRUCTURE_TYPE_SUBMIT_INFO_2};
    submit.commandBufferInfoCount = 1;
    submit.pCommandBufferInfos = &buffer;
    vkQueueSubmit2(queue_, 1, &submit, VK_NULL_HANDLE);
    // Waits for everything on the queue, including frames submitted earlier, so calling this
    // mid-frame stalls rendering. The buffer cannot be freed while it is still pending.
    vkQueueWaitIdle(queue_);
    ++full_waits_;
    vkFreeCommandBuffers(device_, transfer_pool_, 1, &cmd);
}

// For example, "vkCreateDevice" with VK_ERROR_DEVICE_LOST gives "vkCreateDevice failed: device
// lost".
Error vk_error(const char* what, VkResult result) {
    return Error{std::string(what) + " failed: " + vk_result_text(result)};
}

// Returns string literals, so callers may keep the pointer and must not free it. Codes not listed
// share "unknown error".
const char* vk_result_text(VkResult result) {
    switch (result) {
        case VK_SUCCESS: return "success";
        case VK_NOT_READY: return "not ready";
        case VK_TIMEOUT: return "timeout";
        case VK_SUBOPTIMAL_KHR: return "suboptimal";
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "out of host memory";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "out of device memory";
        case VK_ERROR_INITIALIZATION_FAILED: return "initialization failed";
        case VK_ERROR_DEVICE_LOST: return "device lost";
        case VK_ERROR_MEMORY_MAP_FAILED: return "memory map failed";
        case VK_ERROR_LAYER_NOT_PRESENT: return "layer not present";
        case VK_ERROR_EXTENSION_NOT_PRESENT: return "extension not present";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "feature not present";
        case VK_ERROR_INCOMPATIBLE_DRIVER: return "incompatible driver (no Vulkan driver installed?)";
        case VK_ERROR_TOO_MANY_OBJECTS: return "too many objects";
        case VK_ERROR_FORMAT_NOT_SUPPORTED: return "format not supported";
        case VK_ERROR_SURFACE_LOST_KHR: return "surface lost";
        case VK_ERROR_OUT_OF_DATE_KHR: return "out of date";
        default: return "unknown error";
    }
}

}  // namespace engine::render
