/*
 * Lays a picture out over a node as a list of rectangles paired with source ranges. The two axes
 * are cut into spans separately, by `tile_span` for tiles or by the border tables in `sliced`, and
 * `add_grid` crosses the two lists into pieces. Flips are applied last, to the finished pieces, so
 * the layout code works without knowing about them.
 */
#include "engine/ui/image_pieces.hpp"

#include <algorithm>

namespace engine::ui {

namespace {

// A stretch of one axis: destination and source ranges.
struct Span {
    float dest0, dest1, src0, src1;
};

// A tiny tile over a big node would make millions of quads: past this many per axis, tiles grow.
constexpr size_t max_tiles_per_axis = 256;

// Cuts [dest0, dest1] into tiles of `tile` px each showing [src0, src1]; the last is cropped.
std::vector<Span> tile_span(const Span& span, float tile) {
    std::vector<Span> out;
    const float length = span.dest1 - span.dest0;
    // Written as !(tile > 0) so that NaN is caught too. Without a usable tile size the source is
    // stretched once over the span; an empty span gives nothing.
    if (!(tile > 0.0f) || length <= 0.0f) {
        return length > 0.0f ? std::vector<Span>{span} : out;
    }
    // A 10240 px span with 10 px tiles would need 1024 of them, so the step becomes 40 px and 256
    // tiles cover it, with the source enlarged to fit.
    const float step = std::max(tile, length / static_cast<float>(max_tiles_per_axis));
    // A 100 px span with 40 px tiles gives 0-40, 40-80 and 80-100, the last showing the first half
    // of the source. Stopping just short of the end keeps rounding error from adding a sliver.
    for (float at = span.dest0; at < span.dest1 - 1e-4f; at += step) {
        const float end = std::min(at + step, span.dest1);
        const float part = (end - at) / step;
        out.push_back({at, end, span.src0, span.src0 + (span.src1 - span.src0) * part});
    }
    return out;
}

void add_grid(const std::vector<Span>& xs, const std::vector<Span>& ys, std::vector<ImagePiece>& out) {
    for (const Span& y : ys) {
        for (const Span& x : xs) {
            out.push_back({Rect{{x.dest0, y.dest0}, {x.dest1, y.dest1}}, {x.src0, y.src0}, {x.src1, y.src1}});
        }
    }
}

// `natural_scale` is the corner factor, so tiles shrink along with the corners: a 20 px source
// range at 0.75 makes 15 px tiles when stretch_value is 1.
std::vector<Span> fill(const Span& span, const SliceScaleMode& mode, float natural_scale) {
    if (mode.kind == SliceScaleMode::Kind::Stretch) {
        return {span};
    }
    return tile_span(span, (span.src1 - span.src0) * natural_scale * mode.stretch_value);
}

void sliced(const TextureSlicer& slicer, const Rect& src, glm::vec2 node, float scale, std::vector<ImagePiece>& out) {
    const BorderRect& b = slicer.border;
    // Corners keep the picture's size (in logical pixels), never past max_corner_scale, and
    // shrink when opposite borders would overlap.
    float corner = std::min(1.0f, slicer.max_corner_scale) * scale;
    // One factor serves both axes, so corners keep their proportions. At scale 1, borders of 10 +
    // 10 on a 15 px wide node give 0.75: two 7.5 px corners and nothing between.
    if (b.left + b.right > 0.0f) {
        corner = std::min(corner, node.x / (b.left + b.right));
    }
    if (b.top + b.bottom > 0.0f) {
        corner = std::min(corner, node.y / (b.top + b.bottom));
    }
    corner = std::max(corner, 0.0f);
    // Source borders are measured inward from `src`, so an atlas rectangle is sliced within its
    // own edges.
    const Span cols[3] = {{0.0f, b.left * corner, src.min.x, src.min.x + b.left},
                          {b.left * corner, node.x - b.right * corner, src.min.x + b.left, src.max.x - b.right},
                          {node.x - b.right * corner, node.x, src.max.x - b.right, src.max.x}};
    const Span rows[3] = {{0.0f, b.top * corner, src.min.y, src.min.y + b.top},
                          {b.top * corner, node.y - b.bottom * corner, src.min.y + b.top, src.max.y - b.bottom},
                          {node.y - b.bottom * corner, node.y, src.max.y - b.bottom, src.max.y}};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const bool center = row == 1 && col == 1;
            const bool side = (row == 1) != (col == 1);
            const SliceScaleMode& mode = center ? slicer.center_scale_mode : slicer.sides_scale_mode;
            const bool tiles = (center || side) && mode.kind == SliceScaleMode::Kind::Tile;
            // A side tiles along its length only; the centre along both axes.
            add_grid(tiles && col == 1 ? fill(cols[col], mode, corner) : std::vector<Span>{cols[col]},
                     tiles && row == 1 ? fill(rows[row], mode, corner) : std::vector<Span>{rows[row]}, out);
        }
    }
    // A zero border, or a node with no room between its corners, leaves pieces without area; they
    // are dropped here.
    std::erase_if(out, [](const ImagePiece& p) { return p.dest.size().x <= 0.0f || p.dest.size().y <= 0.0f; });
}

}  // namespace

std::vector<ImagePiece> image_pieces(const ImageNode& image, glm::vec2 image_size, glm::vec2 node_size, float scale) {
    std::vector<ImagePiece> out;
    const Rect src = image.rect.value_or(Rect{{0.0f, 0.0f}, image_size});
    if (src.size().x <= 0.0f || src.size().y <= 0.0f || node_size.x <= 0.0f || node_size.y <= 0.0f) {
        return out;
    }
    const Span whole_x{0.0f, node_size.x, src.min.x, src.max.x};
    const Span whole_y{0.0f, node_size.y, src.min.y, src.max.y};
    switch (image.image_mode.kind) {
        case NodeImageMode::Kind::Stretch: add_grid({whole_x}, {whole_y}, out); break;
        case NodeImageMode::Kind::Sliced: sliced(image.image_mode.slicer, src, node_size, scale, out); break;
        case NodeImageMode::Kind::Tiled: {
            const ImageTiling& tiling = image.image_mode.tiling;
            const glm::vec2 tile = src.size() * scale * tiling.stretch_value;
            add_grid(tiling.tile_x ? tile_span(whole_x, tile.x) : std::vector<Span>{whole_x},
                     tiling.tile_y ? tile_span(whole_y, tile.y) : std::vector<Span>{whole_y}, out);
            break;
        }
    }
    // Flips mirror the finished layout about the node's centre.
    for (ImagePiece& piece : out) {
        if (image.flip_x) {
            // The ends trade places so that dest.min stays below dest.max: in a 100 px node, a
            // piece at 80-100 moves to 0-20. Exchanging the source ends as well mirrors the
            // picture inside the piece.
            piece.dest = Rect{{node_size.x - piece.dest.max.x, piece.dest.min.y},
                              {node_size.x - piece.dest.min.x, piece.dest.max.y}};
            std::swap(piece.src_min.x, piece.src_max.x);
        }
        if (image.flip_y) {
            piece.dest = Rect{{piece.dest.min.x, node_size.y - piece.dest.max.y},
                              {piece.dest.max.x, node_size.y - piece.dest.min.y}};
            std::swap(piece.src_min.y, piece.src_max.y);
        }
    }
    return out;
}

}  // namespace engine::ui
