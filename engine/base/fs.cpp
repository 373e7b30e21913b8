#include "engine/base/fs.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

Error failure(std::string_view what, const std::filesystem::path& path, int error_number) {
    return Error{std::string(what) + " " + path.string() + ": " + std::strerror(error_number)};
}

// Writes every byte, retrying short writes and interrupted calls.
bool write_all(int fd, std::string_view contents) {
    const char* data = contents.data();
    size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The folder `path` lives in, as a path that can be opened ("." for a bare file name).
std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// Makes the rename itself durable: without this a crash can bring back the old directory entry.
Status sync_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return failure("cannot open folder", folder, errno);
    }
    const bool synced = ::fsync(fd) == 0;
    const int sync_error = errno;
    ::close(fd);
    if (!synced) {
        return failure("cannot flush folder", folder, sync_error);
    }
    return {};
}

// Fills the temporary file and moves it over `path`; the caller removes the temporary on failure.
Status fill_and_rename(int fd, const std::filesystem::path& temp, const std::filesystem::path& path,
                       std::string_view contents) {
    if (!write_all(fd, contents)) {
        return failure("cannot write", temp, errno);
    }
    if (::fsync(fd) != 0) {
        return failure("cannot flush", temp, errno);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        return failure("cannot replace", path, errno);
    }
    return {};
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view contents) {
    if (path.filename().empty()) {
        return Error{"cannot write " + path.string() + ": not a file path"};
    }
    const std::filesystem::path folder = folder_of(path);
    // mkstemp makes a fresh name that no other writer (thread or process) can be using.
    std::string temp_name = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkostemp(temp_name.data(), O_CLOEXEC);
    if (fd < 0) {
        return failure("cannot create a temporary file for", path, errno);
    }
    // mkstemp creates the file 0600: keep the replaced file's permissions, or the usual ones.
    struct stat existing {};
    ::fchmod(fd, ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644);
    const std::filesystem::path temp(temp_name);
    Status status = fill_and_rename(fd, temp, path, contents);
    ::close(fd);
    if (!status) {
        ::unlink(temp.c_str());
        return status;
    }
    return sync_folder(folder);
}

Result<std::string> read_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return failure("cannot read", path, errno);
    }
    std::string contents;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int read_error = errno;
            ::close(fd);
            return failure("cannot read", path, read_error);
        }
        contents.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return contents;
}

bool is_plain_component(std::string_view name) {
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<std::filesystem::path> join_plain(const std::filesystem::path& base, std::string_view name) {
    if (!is_plain_component(name)) {
        return std::nullopt;
    }
    return base / std::filesystem::path(std::string(name));
}

}  // namespace engine
