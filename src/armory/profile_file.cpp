/*
 * Does the file work behind the profile templates: finding a file's path, moving an unreadable
 * file out of the way, replacing a file and reporting a failed save. `set_aside` tries numbered
 * names one by one through `rename_no_replace`, which reports a taken name through errno. No
 * failure here throws on purpose or stops the caller; it ends in a warning or a returned status.
 */
#include "src/armory/profile_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"

namespace brickfire::profile {

namespace {

// Past this many kept copies something is badly wrong; the file is then left where it is.
constexpr int max_broken_copies = 1000;

// The suffix follows the whole file name: wallet.json with number 2 gives wallet.json.broken.2.
std::filesystem::path broken_name(const std::filesystem::path& path, int number) {
    std::string name = path.string() + ".broken";
    if (number > 1) {
        name += "." + std::to_string(number);
    }
    return name;
}

// Renames without replacing an existing file; errno tells why it failed.
bool rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The kernel checks and renames in one step, so no other process can create the target in
    // between and lose its file.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two codes can mean that the flag or the call is not supported; other errors, EEXIST
    // among them, go back to the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the no-replace flag: check first, then rename.
    std::error_code error;
    // `symlink_status` does not follow links, so a dangling link also counts as a taken name.
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error))) {
        // Reports a taken name just as the kernel call does, so that `set_aside` goes on to the
        // next number.
        errno = EEXIST;
        return false;
    }
    return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

std::filesystem::path path_of(std::string_view file_name) { return settings::config_dir() / file_name; }

void set_aside(const std::filesystem::path& path, const std::string& reason, std::string_view log_target) {
    auto log = engine::log::get(log_target);
    // Starts as EEXIST to let the loop begin. Only a taken name keeps it going; another error,
    // such as a missing permission, would recur for every number.
    int move_error = EEXIST;
    for (int number = 1; number <= max_broken_copies && move_error == EEXIST; ++number) {
        const std::filesystem::path aside = broken_name(path, number);
        if (rename_no_replace(path, aside)) {
            log->warn("{} is unreadable ({}); kept it as {} and went on with the defaults", path.string(), reason,
                      aside.string());
            return;
        }
        move_error = errno;
    }
    log->warn("{} is unreadable ({}) and could not be kept aside ({}); went on with the defaults", path.string(),
              reason, std::strerror(move_error));
}

engine::Status replace(const std::filesystem::path& path, std::string_view text) {
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    return engine::write_file_atomic(path, text);
}

void warn_if_failed(const engine::Status& saved, std::string_view file_name, std::string_view what,
                    std::string_view log_target) {
    if (!saved) {
        engine::log::get(log_target)
            ->warn("could not save the {} to {}: {}", what, path_of(file_name).string(), saved.error());
    }
}

}  // namespace brickfire::profile
