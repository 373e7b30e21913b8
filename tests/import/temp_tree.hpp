#pragma once
// A fresh temporary folder per test with helpers to lay out small file trees in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace brickfire::setup::testing {

// `text` with every byte outside printable ASCII as \xNN: a one-line name for a test case.
inline std::string escaped(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte > 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
        }
    }
    return out;
}

class TempTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "bkfr-import-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Writes `text` to `root_/relative`, creating the folders on the way.
    std::filesystem::path put(const std::filesystem::path& relative, std::string_view text) {
        const std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), std::streamsize(text.size()));
        return path;
    }

    // The content of `path`, or "<missing>" when it cannot be opened.
    static std::string slurp(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            return "<missing>";
        }
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A minimal exporter folder: the entry script that marks it, plus `marker` to tell copies apart.
    std::filesystem::path make_exporter(const std::filesystem::path& relative, std::string_view marker = "") {
        put(relative / "scripts" / "setup.py", marker);
        return root_ / relative;
    }

    std::filesystem::path root_;
};

}  // namespace brickfire::setup::testing
