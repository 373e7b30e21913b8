#pragma once
// GPU objects that may still be read by frames in flight are retired instead of destroyed: the
// frame slot that retired them drops them once its fence has signalled.
// Part of the GPU layer (see context.hpp): for engine modules that draw, not for the game.

#include <memory>
#include <vector>

namespace engine::render {

using RetiredObjects = std::vector<std::shared_ptr<void>>;

}  // namespace engine::render
