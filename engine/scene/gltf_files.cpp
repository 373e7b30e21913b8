/*
 * Gives tinygltf file callbacks that check a path against the asset root before touching the disk.
 * The root travels as the callbacks' user pointer, and both the existence test and the read pass
 * it to `inside`.
 */
#include "engine/scene/gltf_files.hpp"

#include <fstream>
#include <iterator>

namespace engine::scene {

namespace {

// Compares absolute, normalised paths part by part: under root `/a/b`, the file `/a/b/../c`
// becomes `../c` and is refused, as is `/a/bc`, which only shares leading characters.
bool inside(const std::string& file, void* user) {
    const auto& root = *static_cast<const std::filesystem::path*>(user);
    if (root.empty()) {
        return true;
    }
    const std::filesystem::path normal = std::filesystem::absolute(file).lexically_normal();
    const std::filesystem::path relative =
        normal.lexically_relative(std::filesystem::absolute(root).lexically_normal());
    // The relative path is empty when the two have no common base, such as different drives.
    return !relative.empty() && *relative.begin() != "..";
}

bool file_exists(const std::string& file, void* user) {
    std::error_code error;
    return inside(file, user) && std::filesystem::is_regular_file(file, error);
}

std::string expand_path(const std::string& path, void*) { return path; }

bool read_whole_file(std::vector<unsigned char>* out, std::string* error, const std::string& file, void* user) {
    if (!inside(file, user)) {
        if (error != nullptr) {
            *error += "refused to read '" + file + "': it lies outside the asset root\n";
        }
        return false;
    }
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        if (error != nullptr) {
            *error += "cannot open '" + file + "'\n";
        }
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    return true;
}

bool refuse_write(std::string* error, const std::string&, const std::vector<unsigned char>&, void*) {
    if (error != nullptr) {
        *error += "writing is not supported\n";
    }
    return false;
}

}  // namespace

// The cast only fits the untyped user pointer; `inside` reads the path back as const.
tinygltf::FsCallbacks confined_file_callbacks(const std::filesystem::path* root) {
    return tinygltf::FsCallbacks{&file_exists, &expand_path, &read_whole_file, &refuse_write,
                                 const_cast<std::filesystem::path*>(root)};
}

}  // namespace engine::scene
