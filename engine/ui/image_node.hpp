#pragma once
// Image nodes: a picture (or a part of an atlas) drawn over the node, stretched, nine-sliced or
// tiled, tinted and flipped. Sampling uses the image's own sampler.
#include <glm/vec4.hpp>
#include <optional>
#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

// Widths of the four borders of a nine-sliced picture, in image pixels.
struct BorderRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

// How a slice fills the space between the corners: stretched, or repeated with each tile
// `stretch_value` times its natural size.
struct SliceScaleMode {
    enum class Kind : uint8_t { Stretch, Tile } kind = Kind::Stretch;
    float stretch_value = 1.0f;
    static constexpr SliceScaleMode stretch() { return {}; }
    static constexpr SliceScaleMode tile(float stretch_value) { return {Kind::Tile, stretch_value}; }
};

// Nine slices: corners keep their shape (scaled with the node up to `max_corner_scale`), sides
// and centre fill the rest.
struct TextureSlicer {
    BorderRect border;
    SliceScaleMode center_scale_mode;
    SliceScaleMode sides_scale_mode;
    float max_corner_scale = 1.0f;
};

// The picture repeated along the chosen axes, each tile `stretch_value` times its natural size.
struct ImageTiling {
    bool tile_x = true;
    bool tile_y = true;
    float stretch_value = 1.0f;
};

struct NodeImageMode {
    enum class Kind : uint8_t { Stretch, Sliced, Tiled } kind = Kind::Stretch;
    TextureSlicer slicer;  // for Sliced
    ImageTiling tiling;    // for Tiled
    static NodeImageMode sliced(TextureSlicer slicer) { return {Kind::Sliced, slicer, {}}; }
    static NodeImageMode tiled(ImageTiling tiling) { return {Kind::Tiled, {}, tiling}; }
};

struct ImageNode {
    asset::Handle<asset::Image> image;  // a loaded picture or an image cameras draw into
    glm::vec4 color{1.0f};              // tint, sRGB-encoded RGBA, alpha not premultiplied
    std::optional<Rect> rect;           // the part of the image to draw, in image pixels
    bool flip_x = false;
    bool flip_y = false;
    NodeImageMode image_mode;
};

}  // namespace engine::ui
