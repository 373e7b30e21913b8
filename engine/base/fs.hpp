#pragma once
// File helpers shared by every module that writes the player's files or builds paths from data.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/result.hpp"

namespace engine {

// Replaces the file at `path` with `contents`: writes a temporary file in the same folder,
// flushes it to disk, then renames it over `path`. On any failure the old file is left as it
// was, the temporary file is removed, and the reason is returned.
Status write_file_atomic(const std::filesystem::path& path, std::string_view contents);

// The whole file as bytes, or the reason it could not be read.
Result<std::string> read_file(const std::filesystem::path& path);

// True when `name` is one plain path component: not empty, not "." or "..", no "/", "\\" or NUL.
bool is_plain_component(std::string_view name);

// `base / name` when `name` is a plain component; none otherwise (callers treat it as missing
// and log a warning naming the refused name).
std::optional<std::filesystem::path> join_plain(const std::filesystem::path& base, std::string_view name);

}  // namespace engine
