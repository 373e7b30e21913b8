#pragma once
// File access for tinygltf that stays inside one folder and never expands paths through the shell.

#include <filesystem>

#include <tiny_gltf.h>

namespace engine::scene {

// Callbacks that read only files under `*root` (any file when it is empty). `root` must outlive
// the loader that uses them.
tinygltf::FsCallbacks confined_file_callbacks(const std::filesystem::path* root);

}  // namespace engine::scene
