#pragma once
// A test fixture whose configuration folder is a fresh temporary one (XDG_CONFIG_HOME points at
// it for the test's duration), with every log line recorded.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "src/core/env.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::testing {

using engine::testing::TempFolder;

class ConfigFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = env::get("XDG_CONFIG_HOME");
        env::set("XDG_CONFIG_HOME", root_.path().string());
    }
    void TearDown() override {
        if (saved_) {
            env::set("XDG_CONFIG_HOME", *saved_);
        } else {
            env::remove("XDG_CONFIG_HOME");
        }
    }

    // The program's configuration folder inside the temporary one.
    std::filesystem::path config() const { return root_.path() / "brickfire"; }
    void put_config(const std::string& file, std::string_view text) { root_.put("brickfire/" + file, text); }
    std::string config_text(const std::string& file) const { return root_.read("brickfire/" + file); }
    // Makes the configuration folder impossible to create: its parent is a plain file.
    void block_config_folder() {
        const std::filesystem::path blocker = root_.put("blocker", "not a folder");
        env::set("XDG_CONFIG_HOME", blocker.string());
    }
    bool warned(std::string_view text) const { return log_.contains(engine::log::Level::warn, text); }

    TempFolder root_;
    TempFolder data_;
    engine::log::Capture log_;

private:
    std::optional<std::string> saved_;
};

}  // namespace brickfire::testing
