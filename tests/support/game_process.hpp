#pragma once
// The game binary run by a test on the X server: started with the test's environment, arguments
// and working folder, its output kept in a log file, its windows found by their titles, and
// killed at the end of the test if it is still running.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/env.hpp"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace brickfire::testing {

using namespace std::chrono_literals;

inline std::string window_name(Display* display, Window window) {
    const Atom utf8_name = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8_string = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, utf8_name, 0, 1024, False, utf8_string, &type, &format, &count, &remaining,
                           &data) == Success &&
        data != nullptr) {
        name.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return name;
}

// The first window below `parent` named `title`.
inline std::optional<Window> find_window(Display* display, Window parent, const std::string& title) {
    Window root = 0;
    Window parent_of = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parent_of, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<Window> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        found = window_name(display, children[i]) == title ? std::optional(children[i])
                                                           : find_window(display, children[i], title);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

// The names of the windows directly below the root, for failure messages.
inline std::string top_level_names(Display* display) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::string names;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
        for (unsigned int i = 0; i < count; ++i) {
            names += "[" + window_name(display, children[i]) + "] ";
        }
        XFree(children);
    }
    return names;
}

// What a window manager sends when the user clicks the close button.
inline void request_close(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

// Polls `done` every 20 ms for up to `limit`; true when it became true.
template <typename Done>
bool poll_until(Done done, std::chrono::milliseconds limit = 60s) {
    for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

class GameProcess {
public:
    struct Options {
        std::vector<std::string> arguments;
        // Variables to set (a value) or to remove (none) in a copy of the test's environment.
        std::map<std::string, std::optional<std::string>> environment;
        std::filesystem::path working_dir;  // the test's own when empty
        std::filesystem::path log;          // standard output and error go here
    };

    explicit GameProcess(Display* display) : display_(display) {}
    ~GameProcess() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    void start(const std::string& program, const Options& options) {
        std::vector<std::string> environment;
        for (std::string& entry : env::snapshot()) {
            if (!options.environment.contains(entry.substr(0, entry.find('=')))) {
                environment.push_back(std::move(entry));
            }
        }
        for (const auto& [name, value] : options.environment) {
            if (value) {
                environment.push_back(name + "=" + *value);
            }
        }
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
        log_ = options.log;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!options.working_dir.empty()) {
            posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());
        }
        if (!log_.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        }
        const int error = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, pointers(argv).data(),
                                        pointers(environment).data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(error, 0) << "cannot start " << program;
    }

    // The window once it carries `title`; none when the program ended first or took too long.
    std::optional<Window> wait_for_window(const std::string& title, std::chrono::milliseconds limit = 60s) {
        std::optional<Window> window;
        poll_until(
            [&] {
                window = find_window(display_, DefaultRootWindow(display_), title);
                return window || !running();
            },
            limit);
        if (!window) {
            ADD_FAILURE() << "no window titled \"" << title << "\" among " << top_level_names(display_)
                          << (status_ ? " (the game ended with status " + std::to_string(*status_) + ")" : "") << "\n"
                          << log_text();
        }
        return window;
    }

    // The wait status once the program ended; none when it did not end in time.
    std::optional<int> wait_for_exit(std::chrono::milliseconds limit = 60s) {
        poll_until([&] { return !running(); }, limit);
        return status_;
    }

    // True while the program runs; reaps it once it ended.
    bool running() {
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            status_ = status;
        }
        return pid_ > 0;
    }

    std::string log_text() const {
        std::ifstream in(log_, std::ios::binary);
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
    }

private:
    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (std::string& text : texts) {
            out.push_back(text.data());
        }
        out.push_back(nullptr);
        return out;
    }

    Display* display_;
    pid_t pid_ = 0;
    std::optional<int> status_;
    std::filesystem::path log_;
};

// A test that runs the game on the X server; skipped without one.
class GameTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        game.emplace(display);
    }
    void TearDown() override {
        game.reset();  // killed first when still running
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    Display* display = nullptr;
    std::optional<GameProcess> game;
};

}  // namespace brickfire::testing
