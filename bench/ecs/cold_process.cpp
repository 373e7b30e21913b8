/*
 * Times a named piece in a fresh process by having the program start itself again. The parent, in
 * run_cold, passes the name in one flag and reads the child's standard output through a pipe. The
 * child's main has to call serve_cold_run before other work, or the piece no longer starts cold.
 * The seconds travel as text, and a nonzero exit status makes the parent discard them.
 */
#include "bench/ecs/cold_process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace bench::ecs {
namespace {

constexpr std::string_view kFlag = "--cold-run=";

// The environment without the variables that tune the allocator.
std::vector<char*> default_environment() {
    // Holds pointers into environ, not copies, so it is good only while the environment stays
    // unchanged.
    std::vector<char*> out;
    for (char** each = environ; *each; ++each) {
        const std::string_view entry = *each;
        if (!entry.starts_with("GLIBC_TUNABLES=") && !entry.starts_with("MALLOC_")) {
            out.push_back(*each);
        }
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

int serve_cold_run(int argc, char** argv, std::span<const ColdRun> runs) {
    if (argc != 2 || !std::string_view(argv[1]).starts_with(kFlag)) {
        return -1;
    }
    const std::string_view name = std::string_view(argv[1]).substr(kFlag.size());
    for (const ColdRun& run : runs) {
        if (name == run.name) {
            std::printf("%.9f\n", run.run());
            return 0;
        }
    }
    std::fprintf(stderr, "no cold run named %.*s\n", int(name.size()), name.data());
    return 2;
}

double run_cold(const char* name) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::string exe = "/proc/self/exe";
    std::string flag = std::string(kFlag) + name;
    char* argv[] = {exe.data(), flag.data(), nullptr};
    std::vector<char*> env = default_environment();
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    std::string output;
    char buffer[256];
    // End of file comes only once every write end is closed, hence the parent's own close above.
    // Draining before waitpid keeps a child from blocking on a full pipe.
    for (ssize_t got; started && (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        output.append(buffer, static_cast<size_t>(got));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    if (!started || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return -1;
    }
    char* end = nullptr;
    const double seconds = std::strtod(output.c_str(), &end);
    // strtod leaves end at the start when it finds no number, so empty output gives -1, not 0
    // seconds.
    return end == output.c_str() ? -1 : seconds;
}

}  // namespace bench::ecs
