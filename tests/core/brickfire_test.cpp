// The game binary itself under an X server: it opens its window, shows the scene asked for on the
// command line, and ends cleanly when the window is closed through the window system.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/core/env.hpp"
#include "tests/support/temp_folder.hpp"

// Last: Xlib's macros (None, Status, Bool) would break the headers above.
#include <X11/Xlib.h>

namespace brickfire {
namespace {

using namespace std::chrono_literals;

std::string window_name(Display* display, Window window) {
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
std::optional<Window> find_window(Display* display, Window parent, const std::string& title) {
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
std::string top_level_names(Display* display) {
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
void request_close(Display* display, Window window) {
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

class Brickfire : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) {
            GTEST_SKIP() << "needs an X server (run under xvfb-run)";
        }
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }

    void start(const std::vector<std::string>& arguments) {
        std::vector<std::string> environment = env::snapshot();
        environment.push_back("XDG_CONFIG_HOME=" + config.path().string());
        environment.push_back("BKFR_DATA=" BKFR_SAMPLE_DATA);
        environment.push_back("SDL_VIDEODRIVER=x11");
        std::vector<std::string> argv = {BKFR_BRICKFIRE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(
            ::posix_spawn(&pid, BKFR_BRICKFIRE, nullptr, nullptr, pointers(argv).data(), pointers(environment).data()),
            0);
    }

    // The window once it carries `title`; none when the program ended first or took too long.
    std::optional<Window> wait_for_window(const std::string& title) {
        for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
            if (auto window = find_window(display, DefaultRootWindow(display), title)) {
                return window;
            }
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                ADD_FAILURE() << "brickfire ended before showing \"" << title << "\", status " << status;
                return std::nullopt;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    // The exit status, or none when the program did not end in time.
    std::optional<int> wait_for_exit() {
        for (auto deadline = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < deadline;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = 0;
                return status;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }

    void expect_clean_exit() {
        const std::optional<int> status = wait_for_exit();
        ASSERT_TRUE(status.has_value()) << "brickfire did not end after its window was closed";
        EXPECT_TRUE(WIFEXITED(*status)) << "status " << *status;
        EXPECT_EQ(WEXITSTATUS(*status), 0);
    }

    static std::vector<char*> pointers(std::vector<std::string>& texts) {
        std::vector<char*> out;
        for (std::string& text : texts) {
            out.push_back(text.data());
        }
        out.push_back(nullptr);
        return out;
    }

    Display* display = nullptr;
    pid_t pid = 0;
    engine::testing::TempFolder config;
};

TEST_F(Brickfire, SetupOpensTheImportWindowAndClosesCleanly) {
    start({"--setup"});
    const std::optional<Window> window = wait_for_window("Brickfire (Desktop) - import");
    ASSERT_TRUE(window.has_value()) << "no window titled for the import scene among " << top_level_names(display);
    request_close(display, *window);
    expect_clean_exit();
}

TEST_F(Brickfire, MapArgumentOpensTheGameWindow) {
    start({"arena"});
    const std::optional<Window> window = wait_for_window("Brickfire (Desktop) - arena");
    ASSERT_TRUE(window.has_value()) << "no window titled for the game among " << top_level_names(display);
    request_close(display, *window);
    expect_clean_exit();
}

}  // namespace
}  // namespace brickfire
