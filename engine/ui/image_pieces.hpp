#pragma once
// The geometry of an image node: which part of the picture goes where in the node, for the
// stretched, nine-sliced and tiled modes, with flips applied.
#include <glm/vec2.hpp>
#include <vector>
#include "engine/ui/image_node.hpp"

namespace engine::ui {

struct ImagePiece {
    Rect dest;                // node-local physical pixels
    glm::vec2 src_min{0.0f};  // picture pixels at dest.min (after flips: may be above src_max)
    glm::vec2 src_max{0.0f};  // picture pixels at dest.max
};

// The pieces of `image` over a node of `node_size` physical pixels; `image_size` is the size of
// the whole picture and `scale` turns picture pixels into physical ones (tiles, corners).
std::vector<ImagePiece> image_pieces(const ImageNode& image, glm::vec2 image_size, glm::vec2 node_size, float scale);

}  // namespace engine::ui
