#pragma once
// The per-user copy of the exporter, made when the program runs from a read-only image: the
// exporter writes its imports below its own folder, so it must run from a folder the user owns.

#include <filesystem>
#include <optional>

#include "engine/base/result.hpp"

namespace brickfire::setup {

// The version the per-user copy is stamped with in its version.txt (exact bytes, no line end).
inline constexpr std::string_view exporter_copy_version = "0.1.1";

// Base folder of per-user data: XDG_DATA_HOME, else $HOME/.local/share; a value that is empty or
// not absolute is skipped, since it would depend on the working folder. None when neither serves.
std::optional<std::filesystem::path> user_data_home();

// Copies a file, a symbolic link (as a link, never followed) or a folder tree from `source` to
// `destination`, creating missing parent folders. Regular files keep their permission bits.
// Pipes, sockets and devices are refused. Returns the first failure, naming the path.
engine::Status copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& destination);

// Removes `path` and, when it is a real folder, everything below it. Symbolic links are removed
// themselves and never followed, so nothing outside the tree is touched. A missing path is fine.
engine::Status remove_tree(const std::filesystem::path& path);

// Makes or refreshes `<data_home>/bkfr-rewrite/exporter` from `source` and returns its path;
// none when it cannot be used: no data home, no scripts/setup.py in `source`, or a failed copy
// (this run then keeps `source`). A copy whose version.txt already
// holds `exporter_copy_version` is used as it is. The copy's `private/` folder (the user's
// imports) is never replaced, and other entries not shipped in `source` stay. The new exporter
// is assembled in a temporary sibling folder and moved in entry by entry, version.txt last, so
// a failed or interrupted refresh is redone at the next start.
std::optional<std::filesystem::path> install_exporter(const std::filesystem::path& source,
                                                      const std::optional<std::filesystem::path>& data_home);

}  // namespace brickfire::setup
