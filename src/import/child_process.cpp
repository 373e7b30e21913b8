/*
 * Starts programs under a keeper process and reports whether the start worked. `start_child`
 * resolves the program, prepares a LaunchPlan and forks; the copy becomes the keeper in
 * `run_keeper`, which forks again, and that second copy turns into the program in `run_program`. A
 * close-on-exec pipe carries the errno of a failed step back to `read_report`, and its end without
 * data means success. Afterwards the caller reads the output pipes, waits with `wait_for_exit` and
 * finishes with `reap_child`, while `stop_child_group` may be used until that reaping.
 */
#include "src/import/child_process.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace brickfire::setup {

namespace {

// Everything the keeper and the program need, prepared before the fork: a forked copy of a
// program with threads may only make async-signal-safe calls, so nothing after it allocates.
struct LaunchPlan {
    std::string path;
    // The two text vectors own the bytes that `arguments` and `environment` point into, so they
    // must not change once `pointers` has run.
    std::vector<std::string> argument_text;
    std::vector<std::string> environment_text;
    std::vector<char*> arguments;
    std::vector<char*> environment;
    std::optional<std::string> working_dir;
    pid_t parent = -1;
    int input = -1;   // /dev/null
    int output = -1;  // write ends of the pipes
    int errors = -1;
    int report = -1;  // the errno of a failed start goes here; closed by a successful exec
};

std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> list;
    list.reserve(texts.size() + 1);
    for (std::string& text : texts) {
        list.push_back(text.data());
    }
    // `execve` finds the end of each list by its null entry, so two texts give three pointers.
    list.push_back(nullptr);
    return list;
}

[[noreturn]] void report_and_exit(int report, int error) {
    // Four bytes or so are far below the pipe's atomic limit, so the reader gets the whole errno
    // or none of it. `_exit` then skips the exit handlers and stream buffers copied from the
    // parent.
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
}

// Ignored signals stay ignored across `execve`, so they are put back to default here rather than
// left to the exec. SIGKILL and SIGSTOP cannot be changed, and numbers the C library refuses are
// passed over because the result is not checked.
void default_signal_handling() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

// Puts `fd` at `target` without the close-on-exec mark.
bool place_fd(int fd, int target) { return fd == target ? ::fcntl(fd, F_SETFD, 0) == 0 : ::dup2(fd, target) == target; }

[[noreturn]] void run_program(const LaunchPlan& plan) {
    default_signal_handling();
    // The signal mask also survives `execve`. The keeper blocks SIGTERM and SIGCHLD, and without
    // this reset the program would start with both blocked and not react to a group stop.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Moved above the standard numbers first, so that no placement overwrites a later source.
    const int input = ::fcntl(plan.input, F_DUPFD_CLOEXEC, 3);
    const int output = ::fcntl(plan.output, F_DUPFD_CLOEXEC, 3);
    const int errors = ::fcntl(plan.errors, F_DUPFD_CLOEXEC, 3);
    // `dup2` leaves the copies at 0, 1 and 2 without the close-on-exec mark, so they survive the
    // exec while the sources close.
    if (input < 0 || output < 0 || errors < 0 || !place_fd(input, 0) || !place_fd(output, 1) || !place_fd(errors, 2)) {
        report_and_exit(plan.report, errno);
    }
    // Descriptors that libraries opened without the close-on-exec mark stay with us.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    // Happens before `execve`, so a relative `plan.path` is resolved from this folder.
    if (plan.working_dir && ::chdir(plan.working_dir->c_str()) != 0) {
        report_and_exit(plan.report, errno);
    }
    ::execve(plan.path.c_str(), plan.arguments.data(), plan.environment.data());
    // Reached only when `execve` failed, since a successful call does not return.
    report_and_exit(plan.report, errno);
}

// Ends the keeper the way the program ended, so the waiting thread sees the program's status.
[[noreturn]] void end_like(int status) {
    // Dies of the same signal instead of returning a number, so `waitpid` reports a signal death.
    // The core limit of 0 avoids a second core file from the keeper. The signal needs its default
    // action and must be unblocked, or it would stay pending; should the keeper still survive, it
    // exits with 128 plus the signal, such as 143 for SIGTERM.
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const struct rlimit no_core {};
        ::setrlimit(RLIMIT_CORE, &no_core);
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::kill(::getpid(), signal);
        ::_exit(128 + signal);
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// Becomes the group leader before anything else. `start_child` returns only after the report pipe
// has ended, which is later than this step, so a caller never holds the id of a group that does
// not exist yet.
[[noreturn]] void run_keeper(const LaunchPlan& plan) {
    ::setpgid(0, 0);
    default_signal_handling();
    // Both signals are blocked before the fork and fetched with `sigwaitinfo`, so a program that
    // ends at once leaves SIGCHLD pending instead of being missed.
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGTERM);
    sigaddset(&waited, SIGCHLD);
    ::sigprocmask(SIG_SETMASK, &waited, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != plan.parent) {
        ::_exit(127);  // the program died before the death signal was armed
    }
    const pid_t program = ::fork();
    // The report pipe is still open here; it is closed only after the fork has succeeded.
    if (program < 0) {
        report_and_exit(plan.report, errno);
    }
    if (program == 0) {
        run_program(plan);
    }
    // The keeper needs no descriptor. Whatever it holds stays open as long as it lives: the pipes
    // of this start (their reader would wait for the end until the keeper ends) and those that
    // other threads were creating at the moment of the fork.
    ::close_range(0, ~0U, 0);
    // The keeper's own SIGTERM to the group comes back to it. Without this flag it would send
    // another one each time and never stop.
    bool stopping = false;
    for (;;) {
        siginfo_t info;
        const int signal = ::sigwaitinfo(&waited, &info);
        if (signal == SIGTERM && !stopping) {
            stopping = true;
            ::kill(-::getpid(), SIGTERM);  // reaches us too: blocked, and ignored above from now on
        }
        // Polled after every wake-up, whatever the signal: SIGCHLD also arrives when the program
        // is merely stopped or continued, and then `waitpid` returns 0 and the loop goes on.
        int status = 0;
        if (::waitpid(program, &status, WNOHANG) == program) {
            end_like(status);
        }
    }
}

// The first PATH line wins. "PATH=" alone gives an empty text, not none, so the default search
// path is not used for it.
std::optional<std::string> search_path_of(const std::vector<std::string>& environment) {
    for (const std::string& line : environment) {
        if (line.starts_with("PATH=")) {
            return line.substr(5);
        }
    }
    return std::nullopt;
}

engine::Error system_error(std::string_view what, int error) {
    return engine::Error{std::string(what) + ": " + std::strerror(error)};
}

struct Pipe {
    UniqueFd read;
    UniqueFd write;
};

engine::Result<Pipe> make_pipe() {
    int ends[2];
    // The mark is set in the same call, leaving no moment in which another thread's fork and exec
    // could inherit the ends.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return system_error("cannot create a pipe", errno);
    }
    return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// The errno the child reported through `report`, or 0 when the program started.
int read_report(int report) {
    int error = 0;
    size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&error);
    // A read may deliver fewer bytes than asked for. The end of the pipe before a full int means
    // that no error was reported.
    while (got < sizeof error) {
        const ssize_t n = ::read(report, bytes + got, sizeof error - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    return got == sizeof error ? error : 0;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        reset();
        // `release` leaves `other` at -1, so the descriptor is closed by one owner only.
        fd_ = other.release();
    }
    return *this;
}

int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() {
    // 0 is a valid descriptor, so only negative values count as empty.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<std::string> find_program(const std::string& name, std::string_view search_path) {
    // The file is not checked here; if it is missing, `execve` fails and the report pipe brings
    // the error back.
    if (name.find('/') != std::string::npos) {
        return name;
    }
    if (name.empty()) {
        return std::nullopt;
    }
    size_t start = 0;
    // The bound includes the size so that an empty last entry is visited: for "/bin:" the second
    // round starts at 5, equal to the size, and tries the working folder.
    while (start <= search_path.size()) {
        size_t end = search_path.find(':', start);
        if (end == std::string_view::npos) {
            end = search_path.size();
        }
        const std::string_view folder = search_path.substr(start, end - start);
        const std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + name;
        struct stat info {};
        // The file type is tested too, because X_OK also succeeds for folders that may be
        // searched.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// The keeper's death signal is tied to the thread that forked it, so the calling thread must live
// as long as the child should.
engine::Result<StartedChild> start_child(const ChildCommand& command) {
    const std::string search_path = search_path_of(command.environment).value_or("/usr/local/bin:/usr/bin:/bin");
    const std::optional<std::string> path = find_program(command.program, search_path);
    if (!path) {
        return engine::Error{std::strerror(ENOENT)};
    }
    UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        return system_error("cannot open /dev/null", errno);
    }
    auto output = make_pipe();
    // Each pipe is made only if the one before succeeded, otherwise its error is carried along;
    // the UniqueFd members close whatever was opened.
    auto errors = output ? make_pipe() : engine::Result<Pipe>(engine::Error{output.error()});
    auto report = errors ? make_pipe() : engine::Result<Pipe>(engine::Error{errors.error()});
    if (!report) {
        return engine::Error{report.error()};
    }
    LaunchPlan plan;
    plan.path = *path;
    // The program sees its name as the caller wrote it, while `plan.path` holds the file that was
    // found.
    plan.argument_text.push_back(command.program);
    plan.argument_text.insert(plan.argument_text.end(), command.arguments.begin(), command.arguments.end());
    plan.environment_text = command.environment;
    plan.arguments = pointers(plan.argument_text);
    plan.environment = pointers(plan.environment_text);
    if (command.working_dir) {
        plan.working_dir = command.working_dir->string();
    }
    plan.parent = ::getpid();
    plan.input = input.get();
    plan.output = output->write.get();
    plan.errors = errors->write.get();
    plan.report = report->write.get();

    const pid_t keeper = ::fork();
    if (keeper < 0) {
        return engine::Error{std::strerror(errno)};
    }
    if (keeper == 0) {
        run_keeper(plan);
    }
    // The parent's write ends must be closed before `read_report`, which would otherwise wait
    // forever for the end of a pipe this process still holds open. The same goes for later readers
    // of the output and errors.
    output->write.reset();
    errors->write.reset();
    report->write.reset();
    input.reset();
    // After a failed start the keeper ends by itself, so this wait is short and leaves no zombie.
    if (const int error = read_report(report->read.get()); error != 0) {
        (void)reap_child(keeper);
        return engine::Error{std::strerror(error)};
    }
    return StartedChild{keeper, std::move(output->read), std::move(errors->read)};
}

bool wait_for_exit(pid_t pid) {
    siginfo_t info{};
    for (;;) {
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0) {
            return true;
        }
        // EINTR only means that a signal handler ran; other errors, such as ECHILD for an id
        // already reaped, end the wait.
        if (errno != EINTR) {
            return false;
        }
    }
}

bool reap_child(pid_t pid) {
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) {
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

void stop_child_group(pid_t pid) {
    // `kill` with -1 would signal every process it may reach, which is what an id of 1 would
    // become; the default id of -1 would turn into process 1.
    if (pid > 1) {
        ::kill(-pid, SIGTERM);
    }
}

}  // namespace brickfire::setup
