#pragma once
// Loading and saving the player's profile files in the configuration folder. These files hold
// progress and money, so a file that exists but cannot be read is moved aside (never left to be
// overwritten by defaults at the next save), and every save replaces its file atomically.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/base/result.hpp"
#include "src/core/config_dir.hpp"
#include "src/core/json_record.hpp"
#include "src/core/json_writer.hpp"

namespace brickfire::profile {

// The file `file_name` in the configuration folder.
std::filesystem::path path_of(std::string_view file_name);

// Moves the unreadable file at `path` to the first free name of "<name>.broken", "<name>.broken.2",
// "<name>.broken.3" ... and logs one warning on `log_target` naming the file, the reason and
// where it went (or why it could not be moved).
void set_aside(const std::filesystem::path& path, const std::string& reason, std::string_view log_target);

// Creates the folder of `path` (a failure there shows in the write) and replaces the file with
// `text` atomically; on failure the old file stays and the reason is returned.
engine::Status replace(const std::filesystem::path& path, std::string_view text);

// Reads record T from `file_name`. A missing file gives T{} silently; a file that exists but
// cannot be read as T is set aside with a warning, and T{} is returned.
template <typename T>
T load(std::string_view file_name, std::string_view log_target) {
    const std::filesystem::path path = path_of(file_name);
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error))) {
        return T{};
    }
    engine::Result<T> record = json::read_file<T>(path);
    if (!record) {
        set_aside(path, record.error(), log_target);
        return T{};
    }
    return std::move(*record);
}

// Writes `record` to `file_name`; on failure the old file stays and the reason is returned.
template <typename T>
engine::Status save(std::string_view file_name, const T& record) {
    return replace(path_of(file_name), json::write(record));
}

// Logs a failed save as the warning "could not save the <what> to <path>: <reason>" on `log_target`.
void warn_if_failed(const engine::Status& saved, std::string_view file_name, std::string_view what,
                    std::string_view log_target);

// Saves as `save` does and logs a failure with `warn_if_failed`.
template <typename T>
void save_or_warn(std::string_view file_name, const T& record, std::string_view what, std::string_view log_target) {
    warn_if_failed(save(file_name, record), file_name, what, log_target);
}

}  // namespace brickfire::profile
