#pragma once
// Application-wide resources that start-up inserts and every scene reads.

#include <string>

namespace brickfire {

// The data folder as text, absolute (or empty, meaning the working folder); every loader builds
// its paths on it.
struct DataDir {
    std::string path;
};

// The map folder name of the current scene ("lobby" in the lobby).
struct CurrentMap {
    std::string name;
};

}  // namespace brickfire
