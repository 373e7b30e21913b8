#pragma once
// A fake exporter for the tests of the exporter runs: the process's exporter folder (BKFR_RE,
// set before anything asks for the folder) holds an empty scripts/setup.py and an executable
// shell script at python/bin/python3 that answers "--version" like Python 3 and then plays the
// part each test writes for it. The fake can write what it saw into the test's record folder.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "src/core/env.hpp"
#include "src/import/exporter_dir.hpp"
#include "src/import/setup_state.hpp"
#include "src/import/workers.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::setup::testing {

namespace fs = std::filesystem;

// Writes `text` to `path` through a rename, so a reader never sees half a file.
inline void write_file(const fs::path& path, std::string_view text, bool executable = false) {
    fs::create_directories(path.parent_path());
    const fs::path temporary = path.string() + ".new";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
    if (executable) {
        fs::permissions(temporary, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    fs::rename(temporary, path);
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
}

// The process's exporter folder, made and announced through BKFR_RE on first use; removed when
// the program ends.
inline const fs::path& fake_exporter_dir() {
    static const engine::testing::TempFolder folder;
    static const bool announced = [] {
        write_file(folder.path() / "scripts" / "setup.py", "");
        env::set("BKFR_RE", folder.path().string());
        return true;
    }();
    (void)announced;
    return folder.path();
}

// A small file of /proc; empty when it cannot be read (its process may have ended meanwhile).
inline std::string read_proc_file(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[1024];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// True while some process of the group `pgid` runs (zombies, which wait for their parent to
// reap them, do not count).
inline bool group_alive(pid_t pgid) {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return false;
    }
    bool alive = false;
    while (const dirent* entry = ::readdir(processes)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string stat = read_proc_file(fs::path("/proc") / entry->d_name / "stat");
        const size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        int group = 0;
        if (std::sscanf(stat.c_str() + name_end + 1, " %c %d %d", &state, &parent, &group) == 3 && group == pgid &&
            state != 'Z' && state != 'X') {
            alive = true;
        }
    }
    ::closedir(processes);
    return alive;
}

// Polls `done` every millisecond for up to `limit`; true when it became true.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class FakeExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        exporter_ = fake_exporter_dir();
        ASSERT_EQ(exporter_dir(), exporter_) << "the exporter folder was fixed before the fake was made";
    }

    void TearDown() override {
        EXPECT_TRUE(stop_import_workers(std::chrono::seconds(20)));
        fs::remove_all(exporter_ / "python");
    }

    // The interpreter: answers "--version", drops "scripts/setup.py" from its arguments, then runs
    // `part` with the exporter's own arguments in "$@". RECORD names the record folder.
    void write_python(std::string_view part) {
        std::string script = "#!/bin/sh\nPATH=/usr/bin:/bin\nRECORD='" + record_.string() + "'\n";
        script += "if [ \"$1\" = --version ]; then echo 'Python 3.11.2'; exit 0; fi\n";
        script += "[ \"$1\" = scripts/setup.py ] && shift\n";
        script += part;
        write_file(exporter_ / "python" / "bin" / "python3", script, true);
    }

    // What the fake wrote to `name` in the record folder.
    std::string recorded(std::string_view name) const { return read_file(record_ / name); }

    // The status once `accept` takes it; fails the test when it never does.
    ImportStatus wait_for_status(const SetupShared& shared, const std::function<bool(const ImportStatus&)>& accept) {
        ImportStatus status;
        const bool reached = eventually([&] {
            status = read_import_status(shared);
            return accept(status);
        });
        EXPECT_TRUE(reached) << "status never reached; last index " << status.index();
        return status;
    }

    template <typename S>
    S wait_for(const SetupShared& shared) {
        const ImportStatus status =
            wait_for_status(shared, [](const ImportStatus& s) { return std::holds_alternative<S>(s); });
        return std::holds_alternative<S>(status) ? std::get<S>(status) : S{};
    }

    // The group id the fake wrote to "pgid" once it did; 0 when it never did.
    pid_t recorded_group() {
        pid_t group = 0;
        eventually([&] {
            group = std::atoi(recorded("pgid").c_str());
            return group > 1;
        });
        return group;
    }

    fs::path exporter_;
    engine::testing::TempFolder record_folder_;
    engine::testing::TempFolder game_folder_;
    const fs::path record_ = record_folder_.path();
    const fs::path game_ = game_folder_.path();
};

}  // namespace brickfire::setup::testing
