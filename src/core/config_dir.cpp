/*
 * Finds the configuration folder by falling through the environment variables to a relative path,
 * so a caller gets a path in each case.
 */
#include "src/core/config_dir.hpp"

#include "src/core/env.hpp"

namespace brickfire::settings {

std::filesystem::path config_dir() {
    // The XDG rules treat an empty value like an unset one.
    if (const auto xdg = env::get("XDG_CONFIG_HOME"); xdg && !xdg->empty()) {
        return std::filesystem::path(*xdg) / "brickfire";
    }
    if (const auto home = env::get("HOME")) {
        return std::filesystem::path(*home) / ".config" / "brickfire";
    }
    return std::filesystem::path(".") / "brickfire";
}

}  // namespace brickfire::settings
