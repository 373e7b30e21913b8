// Linked into test programs that use Vulkan. The loader unloads the driver and the layers when
// an instance is destroyed; allocations they keep for the life of the process then
// look like leaks from an unknown module, which no suppression can name. Keeping both libraries
// mapped for the whole run leaves those allocations reachable, so real leaks stay visible.
// RTLD_LOCAL: the layer exports vk* entry points that must not take the loader's place.

#include <dlfcn.h>

#include <initializer_list>

namespace {

[[gnu::constructor]] void keep_vulkan_libraries_resident() {
    for (const char* library :
         {"libVkLayer_khronos_validation.so", "libVkLayer_MESA_device_select.so", "libvulkan_lvp.so"}) {
        dlopen(library, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    }
}

}  // namespace
