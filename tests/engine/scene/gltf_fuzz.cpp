// libFuzzer target: any bytes as a glTF file (.glb when they start like one, .gltf otherwise) are
// refused with a reason or read, without touching memory outside the loader's buffers, recursing
// without bound or taking more memory than the file's budget.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>

#include "engine/base/log.hpp"
#include "engine/scene/gltf_loader.hpp"

namespace {

// An empty folder of its own, the asset root: the file may name other files, but none is there.
struct Folder {
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "gltf-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    std::filesystem::path root;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::log::set_level(engine::log::Level::off);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folder folder;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path file = folder.root / (bytes.starts_with("glTF") ? "input.glb" : "input.gltf");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    engine::scene::GltfLoaderSettings settings;
    settings.memory_allowance = 32u << 20;  // the fuzzer's own memory limit must not be what stops a run
    engine::asset::LoadContext context(std::make_shared<engine::asset::HandleAllocators>(), folder.root);
    (void)engine::scene::load_gltf(file, settings, context);
    return 0;
}
