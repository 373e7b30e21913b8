/*
 * Chooses what a widget node draws and builds the image node for it. choose_visual takes the
 * node's sprite first, then an image set at run time, then its loose texture, and passes the tint
 * and the screen scale on to the builder for that kind. Sprites go through sprite_record, whose
 * result points into the screen's atlas tables, so it must be used while those entries stay in
 * place. apply_sprite_padding works apart from that choice, on a pixel rectangle the caller
 * already has.
 */
#include "src/ui/screen_images.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace brickfire::ngui {

namespace {

constexpr size_t record_minimum = 4;  // x, y, width, height
constexpr size_t borders_end = 8;     // borders are numbers 4 to 7

bool flips_x(int32_t flip) { return flip == 1 || flip == 3; }
bool flips_y(int32_t flip) { return flip == 2 || flip == 3; }

// The arguments go clockwise from the left, an order that neither textures nor sprite records
// store, so both callers have to rearrange their borders.
engine::ui::NodeImageMode sliced(float left, float top, float right, float bottom, float k) {
    engine::ui::TextureSlicer slicer;
    slicer.border = {left, top, right, bottom};
    slicer.max_corner_scale = k;
    return engine::ui::NodeImageMode::sliced(slicer);
}

engine::ui::NodeImageMode tiled(float scale) {
    engine::ui::ImageTiling tiling;
    tiling.stretch_value = scale;
    return engine::ui::NodeImageMode::tiled(tiling);
}

engine::ui::ImageNode texture_image(const TextureDef& texture, const ImageHandle& image, const glm::vec4& tint,
                                    const WidgetDef& widget, float k, float pixel_width) {
    engine::ui::ImageNode node = whole_image(image, tint);
    node.flip_x = flips_x(texture.flip);
    node.flip_y = flips_y(texture.flip);
    if (texture.type == 2) {
        // The tile scale is drawn pixels per unit of the layout's width: a widget of width 100
        // drawn 200 pixels wide gives 2. The floor of 1 keeps a zero width from dividing.
        node.image_mode = tiled(pixel_width / std::max(widget.w, 1.0f));
    } else if (texture.type == 1 && texture.border) {
        const Vec4& border = *texture.border;  // left, bottom, right, top
        if (border[0] + border[1] + border[2] + border[3] > 0.0f) {
            // A border of 10, 2, 12, 4 is passed on as left 10, top 4, right 12, bottom 2. When
            // the sum is not above zero the node keeps its default image mode.
            node.image_mode = sliced(border[0], border[3], border[2], border[1], k);
        }
    }
    return node;
}

engine::ui::ImageNode sprite_image(const SpriteDef& sprite, const SpriteRecord& record, const glm::vec4& tint,
                                   float k) {
    engine::ui::ImageNode node = whole_image(record.atlas->page, tint);
    // The rectangle picks the sprite out of the page. It must be set before the fill branch below,
    // which changes its edges in place.
    node.rect = record.rect();
    node.flip_x = flips_x(sprite.flip);
    node.flip_y = flips_y(sprite.flip);
    if (sprite.type == 2) {
        node.image_mode = tiled(k);
    } else if (sprite.type == 1 || sprite.type == 4) {
        // Without usable borders a sliced sprite falls back to the default image mode.
        node.image_mode = sprite_slices(record, k).value_or(engine::ui::NodeImageMode{});
    } else if (sprite.type == 3 && sprite.fill_amount < 0.999f) {
        // Direction 0 keeps the left part: x 10, width 40 and fill 0.25 end at 20. Direction 1
        // keeps the bottom part: y 100, height 40 and fill 0.25 start at 130. With another
        // direction the source rectangle stays whole. A negative fill counts as 0.
        const float fill = std::max(sprite.fill_amount, 0.0f);
        if (sprite.fill_dir == 0) {
            node.rect->max.x = record.at(0) + fill * record.at(2);
        } else if (sprite.fill_dir == 1) {
            node.rect->min.y = record.at(1) + record.at(3) - fill * record.at(3);
        }
    }
    return node;
}

}  // namespace

std::optional<SpriteRecord> sprite_record(const NguiScreen& screen, const SpriteDef& sprite) {
    if (!sprite.atlas) {
        return std::nullopt;
    }
    const auto atlas = screen.atlases.find(*sprite.atlas);
    if (atlas == screen.atlases.end()) {
        return std::nullopt;
    }
    const auto numbers = atlas->second.def.sprites.find(sprite.name);
    // Four numbers are the least that make a rectangle; later ones may be missing, as at() then
    // gives 0.
    if (numbers == atlas->second.def.sprites.end() || numbers->second.size() < record_minimum) {
        return std::nullopt;
    }
    return SpriteRecord{&atlas->second, &numbers->second};
}

glm::vec4 node_tint(const WidgetDef& widget, float panel_alpha) {
    return {widget.color[0], widget.color[1], widget.color[2], widget.color[3] * panel_alpha};
}

engine::ui::ImageNode whole_image(const ImageHandle& image, const glm::vec4& tint) {
    engine::ui::ImageNode node;
    node.image = image;
    node.color = tint;
    return node;
}

std::optional<engine::ui::NodeImageMode> sprite_slices(const SpriteRecord& record, float k) {
    if (record.numbers->size() < borders_end ||
        std::accumulate(record.numbers->begin() + 4, record.numbers->begin() + borders_end, 0.0f) <= 0.0f) {
        return std::nullopt;
    }
    // The record stores left, right, top, bottom, hence the indices 4, 6, 5, 7.
    return sliced(record.at(4), record.at(6), record.at(5), record.at(7), k);
}

// `node` must be a valid index, and a node with a loaded texture must also have a widget, since
// the widget is dereferenced without a test.
VisualChoice choose_visual(const NguiScreen& screen, uint64_t node, const glm::vec4& tint, float k, float pixel_width) {
    const NodeDef& def = screen.nodes[node];
    if (!def.sprite) {
        if (const auto image = screen.images.find(node); image != screen.images.end()) {
            return {true, whole_image(image->second, tint)};
        }
        if (!def.texture) {
            // Neither sprite, run-time image nor texture: the entity is still spawned, but without
            // an image.
            return {true, std::nullopt};
        }
        if (def.texture->png) {
            if (const auto image = screen.textures.find(*def.texture->png); image != screen.textures.end()) {
                return {true, texture_image(*def.texture, image->second, tint, *def.widget, k, pixel_width)};
            }
        }
        // Reached when the texture names no picture or one the screen does not hold; the default
        // choice spawns nothing.
        return {};
    }
    const std::optional<SpriteRecord> record = sprite_record(screen, *def.sprite);
    if (!record) {
        return {};
    }
    // This test must precede sprite_image, which would build a sliced image of the whole sprite,
    // centre included.
    if (nine_slice_borders_only(*def.sprite, *record->numbers)) {
        return {true, std::nullopt};
    }
    return {true, sprite_image(*def.sprite, *record, tint, k)};
}

engine::ui::Rect apply_sprite_padding(const SpriteDef& sprite, const SpriteRecord& record, engine::ui::Rect rect) {
    float pad_left = record.at(8);
    float pad_right = record.at(9);
    float pad_top = record.at(10);
    const float pad_bottom = record.at(11);
    const float total_width = record.at(2) + pad_left + pad_right;
    const float total_height = record.at(3) + pad_top + pad_bottom;
    // Written as negated comparisons so that NaN is caught too; the rectangle then comes back
    // unchanged and nothing is divided by zero.
    if (!(total_width > 0.0f) || !(total_height > 0.0f)) {
        return rect;
    }
    // An odd total counts one more pixel of padding on the right and at the top.
    if (std::fmod(std::trunc(total_width), 2.0f) != 0.0f) {
        pad_right += 1.0f;
    }
    if (std::fmod(std::trunc(total_height), 2.0f) != 0.0f) {
        pad_top += 1.0f;
    }
    // The scale uses the total without the extra pixel. Width 20 with paddings 4 and 5 totals 29,
    // so the right padding becomes 6; a rectangle 58 pixels wide has scale 2 and loses 8 pixels on
    // the left and 12 on the right.
    const float sx = rect.size().x / total_width;
    const float sy = rect.size().y / total_height;
    const bool fx = flips_x(sprite.flip);
    const bool fy = flips_y(sprite.flip);
    rect.min.x += (fx ? pad_right : pad_left) * sx;
    rect.max.x -= (fx ? pad_left : pad_right) * sx;
    rect.min.y += (fy ? pad_bottom : pad_top) * sy;
    rect.max.y -= (fy ? pad_top : pad_bottom) * sy;
    // The extra pixel can push the edges past each other: width 0 with paddings 2 and 3 in a
    // rectangle from 0 to 5 gives 2 and 1, which are swapped.
    if (rect.min.x > rect.max.x) std::swap(rect.min.x, rect.max.x);
    if (rect.min.y > rect.max.y) std::swap(rect.min.y, rect.max.y);
    return rect;
}

}  // namespace brickfire::ngui
