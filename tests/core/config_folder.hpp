#pragma once
// A test's own configuration folder: XDG_CONFIG_HOME points into a fresh temporary folder for
// the life of the object, so config_dir() is <temp>/brickfire.

#include <optional>
#include <string>

#include "src/core/env.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire::testing {

using engine::testing::TempFolder;

class ConfigFolder {
public:
    ConfigFolder() : saved_(env::get("XDG_CONFIG_HOME")) { env::set("XDG_CONFIG_HOME", temp.path().string()); }
    ~ConfigFolder() { saved_ ? env::set("XDG_CONFIG_HOME", *saved_) : env::remove("XDG_CONFIG_HOME"); }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    // Writes `text` to the file `name` of the configuration folder.
    void put(const std::string& name, std::string_view text) const { temp.put("brickfire/" + name, text); }
    // The bytes of the configuration folder's file `name`; empty when missing.
    std::string text(const std::string& name) const { return temp.read("brickfire/" + name); }

    TempFolder temp;

private:
    std::optional<std::string> saved_;
};

}  // namespace brickfire::testing
