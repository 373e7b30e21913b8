/*
 * Keeps a stamped exporter copy in the user's data folder up to date without ever exposing a
 * half-copied entry. install_exporter returns early when the stamp matches; otherwise refresh_copy
 * clears old work folders, stage builds the whole new copy in a temporary sibling, and swap_in
 * renames its entries into place. What is replaced goes through a second temporary sibling, the
 * trash. The stamp is what ties the steps together: it is gone while entries are being exchanged
 * and returns only after the others have succeeded.
 */
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "src/import/exporter_copy.hpp"

namespace fs = std::filesystem;

namespace brickfire::setup {

namespace {

// Prefixes of the sibling folders a refresh works in; leftovers of an interrupted run go first.
constexpr std::string_view staging_prefix = ".exporter-new-";
// Both prefixes must stay distinct from the name of the copy itself, since remove_leftovers
// deletes whatever beside it starts with one of them.
constexpr std::string_view trash_prefix = ".exporter-old-";
// Never shipped, never replaced: the user's imported data lives here.
constexpr std::string_view private_entry = "private";
constexpr std::string_view version_entry = "version.txt";

auto logger() { return engine::log::get("brickfire::setup"); }

engine::Error failure(std::string_view what, const fs::path& path, const std::error_code& error) {
    return engine::Error{std::string(what) + " " + path.string() + ": " + error.message()};
}

// The parent of `destination` must exist already. Being beside the destination keeps the folder on
// the same file system in the usual case, which rename needs, as it cannot move between file
// systems.
engine::Result<fs::path> make_sibling(const fs::path& destination, std::string_view prefix) {
    // mkdtemp overwrites the six X characters in place, so `pattern` holds the real name
    // afterwards.
    std::string pattern = (destination.parent_path() / prefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return failure("cannot create folder beside", destination, std::error_code(errno, std::generic_category()));
    }
    return fs::path(pattern);
}

engine::Result<std::vector<std::string>> entry_names(const fs::path& folder) {
    std::error_code error;
    std::vector<std::string> names;
    // The error_code forms of the constructor and increment report a failure through `error`
    // instead of throwing. A listing that breaks off midway is therefore returned as a failure,
    // not as a shorter list. The order of the names is unspecified.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    if (error) {
        return failure("cannot list", folder, error);
    }
    return names;
}

void remove_leftovers(const fs::path& destination) {
    auto names = entry_names(destination.parent_path());
    // Clearing up is best effort: leftovers take space but do not block a refresh, because mkdtemp
    // picks a fresh name.
    if (!names) {
        return;
    }
    for (const std::string& name : *names) {
        if (name.starts_with(staging_prefix) || name.starts_with(trash_prefix)) {
            (void)remove_tree(destination.parent_path() / name);
        }
    }
}

// Fills `staging` with the shipped entries of `source` and the version stamp.
engine::Status stage(const fs::path& source, const fs::path& staging) {
    auto names = entry_names(source);
    if (!names) {
        return engine::Error{names.error()};
    }
    for (const std::string& name : *names) {
        // Only the top level is compared, so a folder of this name deeper in the tree is copied.
        // Since the name never reaches staging, swap_in has no reason to touch the user's own
        // folder.
        if (name == private_entry) {
            continue;
        }
        if (engine::Status copied = copy_dir_recursive(source / name, staging / name); !copied) {
            return copied;
        }
    }
    // Written after the copying, so the stamp replaces a version.txt that `source` itself may
    // hold.
    return engine::write_file_atomic(staging / version_entry, exporter_copy_version);
}

// Moves `name` from `staging` into `destination`, putting an entry it replaces into `trash`.
engine::Status move_in(const fs::path& staging, const fs::path& destination, const fs::path& trash,
                       const std::string& name) {
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link also counts as an entry to move
    // aside.
    if (fs::exists(fs::symlink_status(destination / name, error))) {
        // The old entry has to leave first because rename cannot replace a folder that is not
        // empty.
        fs::rename(destination / name, trash / name, error);
        if (error) {
            return failure("cannot move aside", destination / name, error);
        }
    }
    fs::rename(staging / name, destination / name, error);
    if (error) {
        return failure("cannot move in", destination / name, error);
    }
    return {};
}

// Each entry appears whole in one rename; the version stamp goes first and comes back last, so a
// swap cut short leaves a copy that the next start recognises as outdated.
engine::Status swap_in(const fs::path& staging, const fs::path& destination) {
    std::error_code error;
    // From here until the last move the copy has no stamp, so install_exporter will not accept it
    // as current. Removing a file that does not exist is no error.
    fs::remove(destination / version_entry, error);
    if (error) {
        return failure("cannot remove", destination / version_entry, error);
    }
    auto names = entry_names(staging);
    if (!names) {
        return engine::Error{names.error()};
    }
    auto trash = make_sibling(destination, trash_prefix);
    if (!trash) {
        return engine::Error{trash.error()};
    }
    engine::Status status;
    for (const std::string& name : *names) {
        // After the first failure the remaining entries are passed over, and the stamp below is
        // not moved in either.
        if (status && name != version_entry) {
            status = move_in(staging, destination, *trash, name);
        }
    }
    if (status) {
        status = move_in(staging, destination, *trash, std::string(version_entry));
    }
    (void)remove_tree(*trash);
    return status;
}

engine::Status refresh_copy(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    fs::create_directories(destination, error);
    if (error) {
        return failure("cannot create folder", destination, error);
    }
    // Must follow create_directories, which also makes the parent folder that is listed here and
    // that make_sibling needs.
    remove_leftovers(destination);
    auto staging = make_sibling(destination, staging_prefix);
    if (!staging) {
        return engine::Error{staging.error()};
    }
    engine::Status status = stage(source, *staging);
    if (status) {
        // Nothing in `destination` has been replaced up to this point, so a failure while staging
        // leaves the previous copy and its stamp as they were.
        status = swap_in(*staging, destination);
    }
    (void)remove_tree(*staging);
    return status;
}

}  // namespace

std::optional<fs::path> install_exporter(const fs::path& source, const std::optional<fs::path>& data_home) {
    if (!data_home) {
        logger()->warn("no per-user data folder (XDG_DATA_HOME and HOME unusable): running the exporter from {}",
                       source.string());
        return std::nullopt;
    }
    const fs::path destination = *data_home / "bkfr-rewrite" / "exporter";
    std::error_code error;
    if (!fs::is_regular_file(source / "scripts" / "setup.py", error)) {
        // A stamped copy of a folder that is no exporter would never be refreshed again.
        logger()->warn("not copying {} to {}: it holds no scripts/setup.py", source.string(), destination.string());
        return std::nullopt;
    }
    auto version = engine::read_file(destination / version_entry);
    // An unreadable or missing stamp means a refresh, and so does any difference in bytes: "0.1.1"
    // followed by a line feed does not match.
    if (version && *version == exporter_copy_version) {
        return destination;
    }
    logger()->info("copying the exporter to {}", destination.string());
    // The failure is only logged; none tells find_exporter_dir to stay with `source`.
    if (engine::Status copied = refresh_copy(source, destination); !copied) {
        logger()->warn("could not copy the exporter to {}: {}", destination.string(), copied.error());
        return std::nullopt;
    }
    return destination;
}

}  // namespace brickfire::setup
