#pragma once
// Child processes of the import: the exporter, the interpreter probe and the folder chooser.
//
// Every child runs in a process group of its own under a small keeper process, a copy of this
// program that does nothing but wait: the keeper leads the group (its id is the group's id) and
// runs the program in it. When the keeper gets SIGTERM, from `stop_child_group` or because the
// thread that started it died with the program (its parent-death signal), it passes SIGTERM to
// the whole group, so nothing the program started survives it, even after a crash. The keeper
// ends with the status of the program it ran.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"

namespace brickfire::setup {

// A file descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// What to run. No shell is involved: each argument reaches the program exactly as given.
struct ChildCommand {
    std::string program;  // a path with a "/", else a name looked up on PATH of `environment`
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> working_dir;  // none: the program's own
    std::vector<std::string> environment;              // "NAME=value" lines, the child's whole environment
};

// A started child: standard input is /dev/null, standard output and error are pipes read here.
struct StartedChild {
    pid_t pid = -1;  // the keeper's id, which is also the group's id
    UniqueFd output;
    UniqueFd errors;
};

// Starts `command`. Fails with the system's text of the reason (such as "No such file or
// directory") when the program cannot be found or run; the keeper is then already reaped. The caller owns the child: it
// must `wait_for_exit` and then `reap_child` exactly once.
engine::Result<StartedChild> start_child(const ChildCommand& command);

// Blocks until the child has ended without reaping it, so its id stays reserved (no other
// process can get it) until `reap_child`. False when waiting failed.
bool wait_for_exit(pid_t pid);

// Reaps an ended child. True when it exited normally with status 0.
bool reap_child(pid_t pid);

// Sends SIGTERM to the process group `pid` leads. Ids of 1 or less are never signalled. The
// caller must know the child is not reaped yet.
void stop_child_group(pid_t pid);

// The full path of `name` found on `search_path` (colon-separated, empty entries meaning the
// working folder): the first regular file there that may be executed. A name holding a "/" is
// returned as it is. None when it is found nowhere.
std::optional<std::string> find_program(const std::string& name, std::string_view search_path);

}  // namespace brickfire::setup
