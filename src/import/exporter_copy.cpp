/*
 * Copies and removes folder trees without following the symbolic links inside them, and finds the
 * user's data folder. `copy_dir_recursive` picks the treatment by file type and alternates with
 * `copy_folder`, which calls it again for each entry. A copy stops at the first failure and leaves
 * what was already written, whereas `remove_tree` carries on through the remaining entries and
 * reports the first error. Failures come back as statuses whose text names the path.
 */
#include "src/import/exporter_copy.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "src/core/env.hpp"

namespace fs = std::filesystem;

namespace brickfire::setup {

namespace {

engine::Error failure(std::string_view what, const fs::path& path, const std::error_code& error) {
    return engine::Error{std::string(what) + " " + path.string() + ": " + error.message()};
}

std::optional<fs::path> absolute_folder(const std::optional<std::string>& value) {
    // A relative value would change its meaning with the working folder, so it counts as unset.
    if (!value || value->empty() || value->front() != '/') {
        return std::nullopt;
    }
    return fs::path(*value);
}

engine::Status copy_folder(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    // Created before the listing, so an empty source folder is copied too; a folder that already
    // exists is no error and gets merged into.
    fs::create_directories(destination, error);
    if (error) {
        return failure("cannot create folder", destination, error);
    }
    fs::directory_iterator entry(source, error);
    if (error) {
        return failure("cannot list", source, error);
    }
    for (; entry != fs::directory_iterator(); entry.increment(error)) {
        const fs::path name = entry->path().filename();
        if (engine::Status copied = copy_dir_recursive(entry->path(), destination / name); !copied) {
            return copied;
        }
    }
    // A failed `increment` also moves the iterator to the end, so only this check tells a broken
    // listing from a finished one.
    if (error) {
        return failure("cannot list", source, error);
    }
    return {};
}

engine::Status copy_link(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    const fs::path target = fs::read_symlink(source, error);
    if (error) {
        return failure("cannot read link", source, error);
    }
    // The target text is copied as it stands, so a relative link now resolves from its new place.
    // Unlike a regular file, an existing destination is not replaced but makes this fail.
    fs::create_symlink(target, destination, error);
    if (error) {
        return failure("cannot create link", destination, error);
    }
    return {};
}

// Removes the entry `name` of the open folder `folder_fd`. Folders are opened with O_NOFOLLOW
// relative to their parent, so a link swapped in during the walk is never entered.
int remove_entry_at(int folder_fd, const char* name) {
    // Removes files and links, a link itself rather than its target. An entry that is already gone
    // counts as removed.
    if (::unlinkat(folder_fd, name, 0) == 0 || errno == ENOENT) {
        return 0;
    }
    // These two codes are how `unlinkat` answers for a folder. If EPERM had another cause, the
    // O_DIRECTORY open below fails for a non-folder and its error is returned.
    if (errno != EISDIR && errno != EPERM) {
        return errno;
    }
    const int fd = ::openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    DIR* folder = ::fdopendir(fd);
    if (folder == nullptr) {
        // `fdopendir` takes over `fd` only on success, so it is closed by hand here, with errno
        // saved first because `close` may change it.
        const int error = errno;
        ::close(fd);
        return error;
    }
    int first_error = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view child = entry->d_name;
        if (child == "." || child == "..") {
            continue;
        }
        const int error = remove_entry_at(::dirfd(folder), entry->d_name);
        first_error = first_error != 0 ? first_error : error;
    }
    ::closedir(folder);
    // Something is left inside, so removing the folder would fail as not empty and hide the real
    // reason.
    if (first_error != 0) {
        return first_error;
    }
    if (::unlinkat(folder_fd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        return errno;
    }
    return 0;
}

}  // namespace

std::optional<fs::path> user_data_home() {
    if (env::is_set("XDG_DATA_HOME")) {
        // An empty or relative XDG_DATA_HOME falls through to HOME.
        if (auto folder = absolute_folder(env::get("XDG_DATA_HOME"))) {
            return folder;
        }
    }
    if (auto home = absolute_folder(env::get("HOME"))) {
        return *home / ".local" / "share";
    }
    return std::nullopt;
}

engine::Status copy_dir_recursive(const fs::path& source, const fs::path& destination) {
    std::error_code error;
    // Looks at the link itself, not its target; otherwise the symlink case below would never be
    // reached and a link to a parent folder could recurse without end.
    const fs::file_status status = fs::symlink_status(source, error);
    if (error) {
        return failure("cannot read", source, error);
    }
    // A bare name such as "export" has no parent to create.
    if (destination.has_parent_path()) {
        fs::create_directories(destination.parent_path(), error);
        if (error) {
            return failure("cannot create folder", destination.parent_path(), error);
        }
    }
    switch (status.type()) {
        case fs::file_type::directory: return copy_folder(source, destination);
        case fs::file_type::symlink: return copy_link(source, destination);
        case fs::file_type::regular:
            fs::copy_file(source, destination, fs::copy_options::overwrite_existing, error);
            return error ? engine::Status(failure("cannot copy", source, error)) : engine::Status();
        default:
            // Reading a pipe or a device could block forever or never end.
            return engine::Error{"cannot copy " + source.string() + ": not a file, folder or link"};
    }
}

engine::Status remove_tree(const fs::path& path) {
    // A trailing separator would make the system follow a link in the last component.
    const fs::path entry = path.filename().empty() && path.has_relative_path() ? path.parent_path() : path;
    if (const int error = remove_entry_at(AT_FDCWD, entry.c_str()); error != 0) {
        return engine::Error{"cannot remove " + path.string() + ": " + std::strerror(error)};
    }
    return {};
}

}  // namespace brickfire::setup
