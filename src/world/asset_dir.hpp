#pragma once
// The asset folder of a spawned model, relative to the data folder.

#include <string>

namespace brickfire {

// On the root entity of a spawned model: its folder ("maps/<map>" for a map scene). Textures
// named by the model's extras are resolved against it.
struct AssetDir {
    std::string path;
};

}  // namespace brickfire
