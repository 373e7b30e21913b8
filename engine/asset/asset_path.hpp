#pragma once
// Asset paths are relative to the asset root (the data folder) and must stay inside it.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/result.hpp"

namespace engine::asset {

struct ResolvedPath {
    std::string relative;        // normalised, '/'-separated: the key loads are shared by
    std::filesystem::path full;  // root / relative
    std::string extension;       // lower case, without the dot; empty when none
};

// Resolves `path` under `root`. Refuses empty and absolute paths and paths whose ".." steps
// lead out of the root (checked on the text; symbolic links inside the root are followed).
Result<ResolvedPath> resolve_asset_path(const std::filesystem::path& root, std::string_view path);

}  // namespace engine::asset
