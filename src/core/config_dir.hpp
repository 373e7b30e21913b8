#pragma once

#include <filesystem>

namespace brickfire::settings {

// The program's configuration folder: `brickfire` under XDG_CONFIG_HOME when that is set and not
// empty, else under HOME/.config when HOME is set, else the relative path "./brickfire".
// Read from the environment at every call; the folder is not created here.
std::filesystem::path config_dir();

}  // namespace brickfire::settings
