/*
 * Appends a record of a fatal failure to a log file, then hands control to whatever handler was
 * there before. The crash hook, the terminate handler and the signal handler all end in
 * append_crash_record, which makes the folders, opens the log and writes with raw system calls.
 * The paths sit in fixed buffers filled at installation, and two atomic flags steer the rest: one
 * lets records through, the other stops the abort after a recorded failure from adding a second
 * record.
 */
#include "src/core/crash_log.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <ctime>
#include <exception>
#include <memory>
#include <string>

#include "engine/base/fatal.hpp"
#include "src/core/config_dir.hpp"

namespace brickfire::crash {

namespace {

// Everything a signal handler needs is prepared at installation: it may not allocate.
constexpr size_t path_capacity = 4096;
// Both paths are filled by install_crash_log before `installed` turns true and are only read
// afterwards, so handlers need no lock.
char log_path[path_capacity];
char folder_path[path_capacity];
std::atomic<bool> installed{false};
// Set once a record is written: the abort that follows a reported failure must not add another.
std::atomic<bool> record_written{false};

// previous_actions uses the same indices: entry i there is the earlier action of signal i here.
constexpr std::array<int, 5> fatal_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, fatal_signals.size()> previous_actions;
std::terminate_handler previous_terminate = nullptr;

// Room for the handler of a stack overflow on the installing thread.
constexpr size_t alternate_stack_size = 64 * 1024;
alignas(16) char alternate_stack[alternate_stack_size];

// False when the text and its terminator don't fit: 4095 characters are the longest path accepted.
bool copy_path(const std::string& text, char (&out)[path_capacity]) {
    if (text.size() + 1 > path_capacity) {
        return false;
    }
    text.copy(out, text.size());
    out[text.size()] = '\0';
    return true;
}

// write may take only part of the text, so the loop drops what was taken and goes on; an error
// ends it silently.
void write_text(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<size_t>(written));
    }
}

// Digits are filled in from the end of the buffer: 42 puts '2' at index 23 and '4' at 22. The
// do-while makes 0 print as "0", and 24 places hold the 20 digits of the largest 64-bit value.
void write_number(int fd, unsigned long long value) {
    char digits[24];
    size_t at = sizeof digits;
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    write_text(fd, std::string_view(digits + at, sizeof digits - at));
}

// mkdir -p with 0777 before the umask; failures are ignored (the open below tells).
void create_folders() {
    // A copy, because the loop below cuts the path at each separator while folder_path must stay
    // whole.
    char path[path_capacity];
    size_t length = 0;
    for (; folder_path[length] != '\0'; ++length) {
        path[length] = folder_path[length];
    }
    path[length] = '\0';
    // Starting at 1 keeps a leading '/' from being cut to an empty path. "/home/a/b" makes
    // "/home", "/home/a" and, at the terminator, "/home/a/b".
    for (size_t i = 1; i <= length; ++i) {
        if (path[i] == '/' || path[i] == '\0') {
            const char kept = path[i];
            path[i] = '\0';
            ::mkdir(path, 0777);
            path[i] = kept;
        }
    }
}

void write_header(int fd) {
    const time_t now = ::time(nullptr);
    // PR_GET_NAME fills at most 16 bytes, terminator included.
    char name[17] = {};
    if (::prctl(PR_GET_NAME, name, 0, 0, 0) != 0 || name[0] == '\0') {
        name[0] = '?';
        name[1] = '\0';
    }
    write_text(fd, "--- crash at unix ");
    // time gives -1 on failure, which is written as 0.
    write_number(fd, now > 0 ? static_cast<unsigned long long>(now) : 0);
    write_text(fd, " (thread ");
    write_text(fd, name);
    write_text(fd, ")\n");
}

void write_location(int fd, const std::source_location* location) {
    if (location == nullptr) {
        write_text(fd, "?:0:0\n");
        return;
    }
    write_text(fd, location->file_name());
    write_text(fd, ":");
    write_number(fd, location->line());
    write_text(fd, ":");
    write_number(fd, location->column());
    write_text(fd, "\n");
}

const char* signal_message(int signal) {
    switch (signal) {
        case SIGSEGV: return "fatal signal SIGSEGV (invalid memory access)";
        case SIGBUS: return "fatal signal SIGBUS (bus error)";
        case SIGFPE: return "fatal signal SIGFPE (arithmetic error)";
        case SIGILL: return "fatal signal SIGILL (illegal instruction)";
        case SIGABRT: return "fatal signal SIGABRT (aborted)";
        default: return "fatal signal";
    }
}

void on_fatal_signal(int signal) {
    // abort() after a failure that already has its record (fatal, terminate) adds none.
    if (!(signal == SIGABRT && record_written.load())) {
        append_crash_record(signal_message(signal), nullptr);
    }
    // Restoring the earlier action must come before the raise, or the signal would enter this
    // handler again.
    for (size_t i = 0; i < fatal_signals.size(); ++i) {
        if (fatal_signals[i] == signal) {
            ::sigaction(signal, &previous_actions[i], nullptr);
        }
    }
    // Delivered again once this handler returns, now to the previous action.
    ::raise(signal);
}

std::string current_exception_text() {
    const std::exception_ptr exception = std::current_exception();
    if (!exception) {
        return "terminate called without an active exception";
    }
    // Rethrowing is the way to learn the type behind an exception_ptr; what() is copied into the
    // string while the exception is still alive.
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        return std::string("uncaught exception: ") + error.what();
    } catch (...) {
        return "uncaught exception of unknown type";
    }
}

void on_terminate() {
    append_crash_record(current_exception_text(), nullptr);
    if (previous_terminate != nullptr) {
        previous_terminate();
    }
    // Reached when there was no earlier handler or it returned, since a terminate handler must not
    // return.
    std::abort();
}

void install_signal_handlers() {
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = alternate_stack_size;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    // After a stack overflow the normal stack has no room for a handler, so it runs on
    // alternate_stack.
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < fatal_signals.size(); ++i) {
        ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
    }
}

}  // namespace

void append_crash_record(std::string_view message, const std::source_location* location) {
    if (!installed.load()) {
        return;
    }
    // Set before the file is opened, so a following SIGABRT is skipped even when this record can't
    // be written.
    record_written.store(true);
    create_folders();
    // O_APPEND puts each write at the end of the file, keeping earlier records.
    const int fd = ::open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return;
    }
    write_header(fd);
    write_location(fd, location);
    write_text(fd, message);
    write_text(fd, "\n");
    // At most 64 frames, on the stack; backtrace_symbols_fd then writes straight to the file
    // instead of allocating strings.
    void* frames[64];
    const int depth = ::backtrace(frames, static_cast<int>(std::size(frames)));
    ::backtrace_symbols_fd(frames, depth, fd);
    ::close(fd);
}

void install_crash_log() {
    const std::filesystem::path folder = settings::config_dir();
    // If either path is too long nothing is installed, and append_crash_record stays a no-op.
    if (!copy_path(folder.string(), folder_path) || !copy_path((folder / "crash.log").string(), log_path)) {
        return;
    }
    // The first backtrace loads the unwinder; do it now, not inside a signal handler.
    void* warm_up[1];
    ::backtrace(warm_up, 1);
    installed.store(true);

    // The earlier hook is known only when set_crash_hook returns, yet the new hook must already
    // hold it. The shared object is captured empty and filled by the assignment.
    auto previous = std::make_shared<engine::CrashHook>();
    *previous = engine::set_crash_hook([previous](const engine::CrashInfo& info) {
        append_crash_record(info.message, &info.location);
        if (*previous) {
            (*previous)(info);
        }
    });
    previous_terminate = std::set_terminate(on_terminate);
    install_signal_handlers();
}

}  // namespace brickfire::crash
