/*
 * Turns the text of an asset path into a normalised key, a full path and a lower-case extension,
 * or an error, without touching the disk.
 */
#include "engine/asset/asset_path.hpp"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

namespace engine::asset {

Result<ResolvedPath> resolve_asset_path(const std::filesystem::path& root, std::string_view path) {
    if (path.empty()) {
        return Error{"empty asset path"};
    }
    const std::filesystem::path given(path);
    if (given.has_root_path()) {
        return Error{fmt::format("asset path '{}' is absolute; asset paths are relative to the asset root", path)};
    }
    const std::filesystem::path normal = given.lexically_normal();
    // Inner steps fold first: "a/../b.png" becomes "b.png" and passes, while "a/../../b.png"
    // becomes "../b.png" and is refused.
    if (normal.empty() || normal == "." || *normal.begin() == "..") {
        return Error{fmt::format("asset path '{}' leads out of the asset root", path)};
    }
    // A trailing slash, as in "a/b/", leaves no filename.
    if (!normal.has_filename()) {
        return Error{fmt::format("asset path '{}' names a folder", path)};
    }
    std::string extension = normal.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    // Unsigned char, because tolower is undefined for other negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ResolvedPath{normal.generic_string(), root / normal, std::move(extension)};
}

}  // namespace engine::asset
