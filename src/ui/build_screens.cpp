/*
 * Turns loaded screens into engine UI entities and keeps those entities in step with them. The
 * system at the end picks out the screens that need work and gives each a Build, which carries the
 * world, the frame and the node boxes through one rebuild. A rebuild lays out the boxes first,
 * then handles the visuals, then the hit areas, since both kinds read the boxes. The screen itself
 * remembers its entities by node index, together with the dirty marks and cache keys that decide
 * what is updated, replaced or left alone.
 */
#include "src/ui/build_screens.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/common.hpp>

#include "engine/base/log.hpp"
#include "engine/base/numeric.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/visibility.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/core/env.hpp"
#include "src/ui/label_layout.hpp"
#include "src/ui/screen_images.hpp"
#include "src/ui/screen_layout.hpp"
#include "src/ui/screen_ops.hpp"
#include "src/ui/ui_images.hpp"

namespace brickfire::ngui {

namespace {

using engine::ecs::Entity;
using engine::ecs::World;
using engine::math::Visibility;
using engine::ui::Rect;

std::shared_ptr<spdlog::logger> logger() { return engine::log::get("brickfire::ngui"); }

std::string describe(const Rect& rect) {
    return fmt::format("[{:.1f}, {:.1f}]..[{:.1f}, {:.1f}]", rect.min.x, rect.min.y, rect.max.x, rect.max.y);
}

// A rectangle whose maximum lies below its minimum gets size zero, not a negative one: x from 10
// to 4 gives left 10 and width 0.
engine::ui::Node placed(const Rect& rect) {
    engine::ui::Node node;
    node.position_type = engine::ui::PositionType::Absolute;
    node.left = engine::ui::Val::px(rect.min.x);
    node.top = engine::ui::Val::px(rect.min.y);
    node.width = engine::ui::Val::px(std::max(rect.size().x, 0.0f));
    node.height = engine::ui::Val::px(std::max(rect.size().y, 0.0f));
    return node;
}

// Places `node` of an existing entity unless it is there already (so change detection sees
// only real moves).
void place(World& world, Entity entity, const Rect& rect) {
    const engine::ui::Node wanted = placed(rect);
    const engine::ui::Node* now = world.get<engine::ui::Node>(entity);
    if (now == nullptr) {
        return;
    }
    // Compares the fields that placed() fills in. On a difference the whole Node is replaced, so
    // its other fields go back to their defaults.
    if (now->left.value != wanted.left.value || now->top.value != wanted.top.value ||
        now->width.value != wanted.width.value || now->height.value != wanted.height.value ||
        now->position_type != wanted.position_type) {
        *world.get_mut<engine::ui::Node>(entity) = wanted;
    }
}

// Reads through const access first and asks for mutable access on a real difference, for the sake
// of change detection. An entity that lacks the component does not gain it here, so the spawn has
// to supply it.
template <typename C>
void set_if_different(World& world, Entity entity, const C& value) {
    const C* now = world.get<C>(entity);
    if (now != nullptr && !(*now == value)) {
        *world.get_mut<C>(entity) = value;
    }
}

void set_z(World& world, Entity entity, int32_t z) {
    const engine::ui::GlobalZIndex* now = world.get<engine::ui::GlobalZIndex>(entity);
    if (now != nullptr && now->value != z) {
        world.get_mut<engine::ui::GlobalZIndex>(entity)->value = z;
    }
}

// The font a label draws with: the one it names, else the screen's first; none without fonts.
const FontEntry* label_font(const NguiScreen& screen, const LabelDef& label) {
    if (label.font) {
        if (const FontEntry* named = find_font(screen, *label.font)) {
            return named;
        }
    }
    // Also reached when the label names a font that the screen does not have.
    return screen.fonts.empty() ? nullptr : &screen.fonts.front();
}

// The size a label that takes its text's size gives its widget.
std::optional<glm::vec2> measured_size(const NguiScreen& screen, uint64_t node, glm::vec2) {
    const std::optional<LabelDef>& label = screen.nodes[node].label;
    // Overflow 2 marks the labels sized by their text; the rest report no measured size. A label
    // without a font is still measured, with a null definition.
    if (!label || label->overflow != 2) {
        return std::nullopt;
    }
    const FontEntry* font = label_font(screen, *label);
    return measure_label(*label, font != nullptr ? &font->def : nullptr, label_text(screen, node));
}

engine::ui::Node placed_at(glm::vec2 at, glm::vec2 size) {
    return placed(Rect{at, at + glm::max(size, glm::vec2(0.0f))});
}

// What one rebuild of a screen knows.
struct Build {
    World& world;
    engine::ecs::Commands& commands;
    Entity root;
    // Refers to the component stored in the world, so marks cleared and entities recorded during
    // the rebuild last beyond it.
    NguiScreen& screen;
    ScreenFrame frame;
    // Indexed by node. Empty until rebuild() has run the layout, so nothing may read a box before
    // that.
    std::vector<NodeBox> boxes;
    std::set<std::string>& warned_fonts;  // unusable fonts already warned about
    // Set when build_visual() spawns a visual, not when a hit area or a quad is spawned; rebuild()
    // then leaves the screen dirty.
    bool spawned = false;
};

// Replaces the child quads of `visual` when `key` differs from what they were built for.
bool needs_quads(Build& build, uint64_t i, Entity visual, LabelCacheKey key) {
    const auto cached = build.screen.label_cache.find(i);
    if (cached != build.screen.label_cache.end() && cached->second == key) {
        return false;
    }
    build.screen.label_cache.insert_or_assign(i, std::move(key));
    // Removes all children of the visual, which therefore must hold nothing but its quads. A
    // visual that has no children yet skips this step.
    if (const auto* children = build.world.get<engine::ecs::Children>(visual)) {
        for (const Entity child : children->entities) {
            build.commands.despawn(child);
        }
    }
    return true;
}

// Lays the text out again when the text or the box size in whole pixels has changed. The colour is
// not part of the key, which is why build_visual() drops the cache entry when a label's colour
// changes.
void build_label(Build& build, uint64_t i, Entity visual, const NodeLook& look) {
    const NguiScreen& screen = build.screen;
    const NodeDef& node = screen.nodes[i];
    const Rect rect = pixel_rect(build.frame, build.boxes[i]);
    std::string text = label_text(screen, i);
    if (!needs_quads(build, i, visual,
                     LabelCacheKey{text, engine::saturating_cast<int32_t>(rect.size().x),
                                   engine::saturating_cast<int32_t>(rect.size().y)})) {
        return;
    }
    const FontEntry* font = label_font(screen, *node.label);
    if (font == nullptr) {
        return;
    }
    if (!font_usable(font->def)) {
        // The insertion succeeds once per font name, so a broken font shared by many labels gives
        // one warning and not one per label and rebuild.
        if (build.warned_fonts.insert(font->name).second) {
            logger()->warn("ngui font {}: its size or page size is not positive; its labels draw nothing", font->name);
        }
        return;
    }
    LabelBox box;
    box.pixels = rect.size();
    // Combines the node's own vertical scale with the frame's: 0.5 and 2 give 1.
    box.pixel_scale = build.boxes[i].scale_y * build.frame.k;
    box.pivot = pivot_fractions(node.widget->pivot);
    box.base = node_tint(*node.widget, look.panel_alpha);
    box.panel_alpha = look.panel_alpha;
    for (const GlyphQuad& quad : layout_label(*node.label, font->def, text, box)) {
        const GlyphMaterial material{quad.rect, {quad.color.r, quad.color.g, quad.color.b, quad.color.a}, font->page};
        // The quad becomes a child of the visual, so its position counts from the visual's corner
        // and it goes away with the visual. It ignores picking because clicks belong to the
        // separate hit areas.
        const Entity glyph = build.commands.spawn(Glyphs{}, placed_at(quad.at, quad.size), engine::ui::ZIndex{quad.z},
                                                  glyph_material_node(material), engine::ui::Pickable::ignore());
        build.commands.add_child(visual, glyph);
    }
}

// The eight border cells of a sliced sprite drawn without its centre.
void build_border_quads(Build& build, uint64_t i, Entity visual, const SpriteRecord& record, const glm::vec4& tint) {
    const SpriteDef& sprite = *build.screen.nodes[i].sprite;
    const Rect rect = pixel_rect(build.frame, build.boxes[i]);
    if (!needs_quads(build, i, visual,
                     LabelCacheKey{sprite.name, engine::saturating_cast<int32_t>(rect.size().x),
                                   engine::saturating_cast<int32_t>(rect.size().y)})) {
        return;
    }
    // The record holds the sprite's place in the atlas as x, y, width and height, followed by the
    // left, right, top and bottom border widths, all in atlas pixels.
    const float x = record.at(0), y = record.at(1), width = record.at(2), height = record.at(3);
    const float left = record.at(4), right = record.at(5), top = record.at(6), bottom = record.at(7);
    const bool flip_x = sprite.flip == 1 || sprite.flip == 3;
    const bool flip_y = sprite.flip == 2 || sprite.flip == 3;
    const float k = build.frame.k;
    const glm::vec2 size = rect.size();
    // The four cut lines per axis in the atlas; neighbouring pairs bound the three columns and
    // rows. They ignore flipping, which is dealt with on the screen side.
    const float xs[4] = {x, x + left, x + width - right, x + width};
    const float ys[4] = {y, y + top, y + height - bottom, y + height};
    // A flipped sprite shows its right border on the left, so the border widths change sides along
    // with the pictures.
    const float screen_left = (flip_x ? right : left) * k, screen_right = (flip_x ? left : right) * k;
    const float screen_top = (flip_y ? bottom : top) * k, screen_bottom = (flip_y ? top : bottom) * k;
    // The inner lines cannot cross: with both borders 20 wide, a box of 100 gives 0, 20, 80, 100,
    // while a box of 30 gives 0, 20, 20, 30. There the middle column is empty and the right one is
    // squeezed to 10.
    const float sx[4] = {0.0f, screen_left, std::max(screen_left, size.x - screen_right), size.x};
    const float sy[4] = {0.0f, screen_top, std::max(screen_top, size.y - screen_bottom), size.y};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1) {
                continue;
            }
            // `row` and `column` count atlas cells, `r` and `c` the screen cells they land in.
            // With flip_x, atlas column 0 goes to screen column 2, whose width was taken from the
            // same border above.
            const int c = flip_x ? 2 - column : column;
            const int r = flip_y ? 2 - row : row;
            const glm::vec2 at{sx[c], sy[r]};
            const glm::vec2 cell{sx[c + 1] - sx[c], sy[r + 1] - sy[r]};
            const glm::vec2 atlas_cell{xs[column + 1] - xs[column], ys[row + 1] - ys[row]};
            // A border of width zero yields empty cells, which need no entity. Written as a
            // negated test, it also drops cells whose size is not a number.
            if (!(cell.x > 0.0f) || !(cell.y > 0.0f) || !(atlas_cell.x > 0.0f) || !(atlas_cell.y > 0.0f)) {
                continue;
            }
            engine::ui::ImageNode image = whole_image(record.atlas->page, tint);
            // Narrows the whole atlas page to this one cell; the flip flags below mirror the
            // picture inside the cell, while the choice of `c` and `r` mirrors where it stands.
            image.rect = Rect{{xs[column], ys[row]}, {xs[column + 1], ys[row + 1]}};
            image.flip_x = flip_x;
            image.flip_y = flip_y;
            const Entity quad =
                build.commands.spawn(Glyphs{}, placed_at(at, cell), std::move(image), engine::ui::Pickable::ignore());
            build.commands.add_child(visual, quad);
        }
    }
}

// The pixel rectangle of a widget's visual: its box, shrunk by sprite paddings, cut by a fill
// override.
Rect visual_rect(const Build& build, uint64_t i, const std::optional<SpriteRecord>& record) {
    Rect rect = pixel_rect(build.frame, build.boxes[i]);
    const std::optional<SpriteDef>& sprite = build.screen.nodes[i].sprite;
    if (!sprite || !record) {
        return rect;
    }
    // Padding applies to sprite types 0 and 3 and comes before the fill, so the fill is a share of
    // the padded width.
    if (sprite->type == 0 || sprite->type == 3) {
        rect = apply_sprite_padding(*sprite, *record, rect);
    }
    if (sprite->type == 3 && sprite->fill_dir == 0) {
        if (const auto fill = build.screen.fills.find(i); fill != build.screen.fills.end()) {
            // The left edge stays put and the right one moves: fill 0.25 on x from 10 to 210 ends
            // at 60. update_image() cuts the atlas rectangle by the same share, so the picture is
            // cropped and not squashed.
            rect.max.x = rect.min.x + std::clamp(fill->second, 0.0f, 1.0f) * (rect.max.x - rect.min.x);
        }
    }
    return rect;
}

// Brings the image of an existing visual up to date. The order matters: fill and colour come
// first, and a picture set at run time comes last, because it replaces what they wrote.
void update_image(Build& build, uint64_t i, Entity visual, const glm::vec4& tint,
                  const std::optional<SpriteRecord>& record) {
    NguiScreen& screen = build.screen;
    const NodeDef& node = screen.nodes[i];
    engine::ui::ImageNode* image = build.world.get_mut<engine::ui::ImageNode>(visual);
    if (image == nullptr) {
        screen.color_dirty.erase(i);
        return;
    }
    if (node.sprite && record && node.sprite->type == 3 && node.sprite->fill_dir == 0) {
        if (const auto fill = screen.fills.find(i); fill != screen.fills.end()) {
            // The same clamped share as in visual_rect(): an atlas cell at x 64 with width 40 and
            // fill 0.25 shows x from 64 to 74.
            const float f = std::clamp(fill->second, 0.0f, 1.0f);
            image->rect = Rect{{record->at(0), record->at(1)},
                               {record->at(0) + f * record->at(2), record->at(1) + record->at(3)}};
        }
    }
    // Erasing tests and clears the mark in one step, so the colour is written once per change.
    if (screen.color_dirty.erase(i) > 0) {
        image->color = tint;
    }
    if (const auto override_image = screen.images.find(i); override_image != screen.images.end()) {
        const engine::ui::ImageNode whole = whole_image(override_image->second, tint);
        image->image = whole.image;
        image->color = whole.color;
        // A rectangle left from the sprite's atlas would cut a wrong piece out of the new picture.
        // apply_image_overrides() sets a fitting one from the picture's own size.
        image->rect.reset();
        image->image_mode = whole.image_mode;
        image->flip_x = image->flip_y = false;
    } else if (node.sprite && node.sprite->atlas && record && (node.sprite->type == 1 || node.sprite->type == 4)) {
        // The slices take the frame's scale, so they are worked out again on each rebuild and
        // follow a change of window size.
        if (const auto slices = sprite_slices(*record, build.frame.k)) {
            image->image_mode = *slices;
        }
    }
}

// A label wins over a sprite on the same node. Both kinds of quads share the node's one
// label_cache entry, so a node can have just one of them.
void build_child_quads(Build& build, uint64_t i, Entity visual, const NodeLook& look, const glm::vec4& tint,
                       const std::optional<SpriteRecord>& record) {
    const NodeDef& node = build.screen.nodes[i];
    if (node.label) {
        build_label(build, i, visual, look);
    } else if (node.sprite && record && nine_slice_borders_only(*node.sprite, *record->numbers)) {
        build_border_quads(build, i, visual, *record, tint);
    }
}

// Brings one node's visual up to date, by spawning it the first time the node is visible and by
// changing it in place after that. A node that turns invisible later keeps its entity, which is
// hidden and not despawned.
void build_visual(Build& build, uint64_t i) {
    NguiScreen& screen = build.screen;
    const NodeDef& node = screen.nodes[i];
    if (!node.widget) {
        return;
    }
    // The kind of visual is chosen at spawn, so a changed sprite needs a new entity. The cache
    // entry has to go too: with an unchanged key needs_quads() would return false and the new
    // visual would stay without quads.
    if (screen.sprite_dirty.erase(i) > 0 && screen.visuals[i] != Entity::none()) {
        build.commands.despawn(screen.visuals[i]);
        screen.visuals[i] = Entity::none();
        screen.label_cache.erase(i);
    }
    const NodeLook look = node_look(screen, i);
    const glm::vec4 tint = node_tint(*node.widget, look.panel_alpha);
    const std::optional<SpriteRecord> record = node.sprite ? sprite_record(screen, *node.sprite) : std::nullopt;
    const Rect rect = visual_rect(build, i, record);
    // A reference into the screen's list, so the assignment at the spawn below is what makes later
    // rebuilds find the entity.
    Entity& visual = screen.visuals[i];
    if (visual == Entity::none()) {
        if (!look.visible) {
            return;
        }
        // choose_visual() gets the width of the full box, not of `rect`, which padding or a fill
        // may have narrowed.
        const Rect box = pixel_rect(build.frame, build.boxes[i]);
        VisualChoice choice = choose_visual(screen, i, tint, build.frame.k, box.size().x);
        if (!choice.spawn) {
            return;
        }
        // A picture set at run time shows from the first build, over a sprite too.
        if (const auto override_image = screen.images.find(i); override_image != screen.images.end() && choice.image) {
            choice.image = whole_image(override_image->second, tint);
        }
        // Visibility can start as Inherited because hidden nodes have returned above. The rotation
        // changes from degrees to radians and turns its sign: 90 becomes about -1.571.
        visual =
            build.commands.spawn(Glyphs{}, engine::ecs::Name{node.name}, placed(rect), engine::ui::GlobalZIndex{look.z},
                                 engine::ui::NodeRotation{-node.rot_z * std::numbers::pi_v<float> / 180.0f},
                                 engine::ui::Pickable::ignore(), Visibility::Inherited);
        if (choice.image) {
            build.commands.insert(visual, std::move(*choice.image));
        }
        // Visuals hang directly from the root, whatever the depth of their node. Order and
        // visibility therefore come from `look` and not from a parent's visual.
        build.commands.add_child(build.root, visual);
        build.spawned = true;
        // The spawn has used the present tint already, so a pending colour change is done.
        screen.color_dirty.erase(i);
        build_child_quads(build, i, visual, look, tint, record);
        return;
    }
    // An entity that is recorded but not alive in the world is neither updated nor replaced here,
    // and its slot is kept.
    if (!build.world.alive(visual)) {
        return;
    }
    place(build.world, visual, rect);
    set_if_different(build.world, visual, look.visible ? Visibility::Inherited : Visibility::Hidden);
    set_z(build.world, visual, look.z);
    // The image test has to come first: for a visual with an image it stops the erase, and the
    // mark stays for update_image() to use.
    if (!build.world.has<engine::ui::ImageNode>(visual) && screen.color_dirty.erase(i) > 0) {
        screen.label_cache.erase(i);  // its quads carry the colour: they are built again
    }
    // Quads of a hidden node are left as they are. The key comparison catches up with text or size
    // changes on the first rebuild that finds the node visible.
    if (look.visible) {
        build_child_quads(build, i, visual, look, tint, record);
    }
    update_image(build, i, visual, tint, record);
}

// Whether any node has a slider whose thumb is `node`.
std::vector<bool> thumbs_of(const NguiScreen& screen) {
    std::vector<bool> thumbs(screen.nodes.size(), false);
    for (const NodeDef& node : screen.nodes) {
        // A thumb index beyond the node list is passed over instead of writing outside the vector.
        if (node.slider && node.slider->thumb && *node.slider->thumb < thumbs.size()) {
            thumbs[*node.slider->thumb] = true;
        }
    }
    return thumbs;
}

// The hit rectangle of node i in virtual units: its collider, its widget, or the union of its
// active descendants' widgets.
std::optional<Rect> hit_rect(const Build& build, uint64_t i) {
    const NguiScreen& screen = build.screen;
    const NodeBox& box = build.boxes[i];
    // A collider without a positive width and height counts as none, and the search goes on with
    // the widget.
    if (const std::optional<Vec4>& collider = screen.nodes[i].collider;
        collider && (*collider)[2] > 0.0f && (*collider)[3] > 0.0f) {
        // The collider holds a centre offset and a size in the node's own units. With pos_x 100,
        // scale_x 2, offset 5 and width 40 the centre is 110 and the half width 40, so x runs from
        // 70 to 150. The absolute scale keeps minimum and maximum in order on a mirrored node.
        const glm::vec2 centre{box.pos_x + box.scale_x * (*collider)[0], box.pos_y + box.scale_y * (*collider)[1]};
        const glm::vec2 half{(*collider)[2] * std::fabs(box.scale_x) * 0.5f,
                             (*collider)[3] * std::fabs(box.scale_y) * 0.5f};
        return Rect{centre - half, centre + half};
    }
    if (box.has_rect) {
        return Rect{{box.x_min, box.y_min}, {box.x_max, box.y_max}};
    }
    std::optional<Rect> covered;
    for (const uint64_t member : subtree(screen, i)) {
        const NodeBox& inner = build.boxes[member];
        if (member == i || !inner.has_rect || !is_active(screen, member)) {
            continue;
        }
        const Rect rect{{inner.x_min, inner.y_min}, {inner.x_max, inner.y_max}};
        // Grows one bounding rectangle, so gaps count as covered: members at x 0 to 10 and 20 to
        // 30 give 0 to 30. With no active member that has a rectangle the result stays empty.
        covered = covered ? Rect{glm::min(covered->min, rect.min), glm::max(covered->max, rect.max)} : rect;
    }
    return covered;
}

// Handles buttons and sliders. A slider's thumb is left out even if it is a button itself, so no
// area of its own lies over the slider's.
void build_hit(Build& build, uint64_t i, const std::vector<bool>& thumbs, bool trace) {
    NguiScreen& screen = build.screen;
    const NodeDef& node = screen.nodes[i];
    if ((!node.button && !node.slider) || thumbs[i]) {
        return;
    }
    const bool active = is_active(screen, i);
    Entity& hit = screen.hits[i];
    const std::optional<Rect> area = hit_rect(build, i);
    if (!area) {
        // The entity is hidden and kept, so it can be placed and shown again once the node has an
        // area.
        if (hit != Entity::none() && build.world.alive(hit)) {
            set_if_different(build.world, hit, Visibility::Hidden);
        }
        return;
    }
    const Rect rect = pixel_rect(build.frame, area->min.x, area->min.y, area->max.x, area->max.y);
    if (active && trace) {
        logger()->info("\thit area {} {}", node_path(screen, i), describe(rect));
    }
    const int32_t z = hit_z(screen, i);
    const Visibility visibility = active ? Visibility::Inherited : Visibility::Hidden;
    // Unlike a visual, a hit area is spawned for an inactive node as well, hidden from the start.
    if (hit == Entity::none()) {
        hit = build.commands.spawn(Hit{build.root, i}, placed(rect), engine::ui::Interaction::None,
                                   engine::ui::RelativeCursorPosition{}, engine::ui::BackgroundColor{},
                                   engine::ui::GlobalZIndex{z}, visibility);
        build.commands.add_child(build.root, hit);
        return;
    }
    if (!build.world.alive(hit)) {
        return;
    }
    place(build.world, hit, rect);
    set_z(build.world, hit, z);
    set_if_different(build.world, hit, visibility);
}

// `filter` matches as a plain, case-sensitive part of the node's path. Nodes that are inactive or
// have no visual are not listed.
void trace_nodes(const Build& build, const std::string& filter) {
    const NguiScreen& screen = build.screen;
    for (uint64_t i = 0; i < screen.nodes.size(); ++i) {
        if (screen.visuals[i] == Entity::none() || !is_active(screen, i)) {
            continue;
        }
        const std::string path = node_path(screen, i);
        if (path.find(filter) == std::string::npos) {
            continue;
        }
        const NodeLook look = node_look(screen, i);
        const std::string rect = build.boxes[i].has_rect ? describe(pixel_rect(build.frame, build.boxes[i])) : "none";
        logger()->info("  {} z={} rect {}", path, look.z, rect);
    }
}

void rebuild(Build& build) {
    NguiScreen& screen = build.screen;
    // measured_size() is handed in because the size of a text-sized label has to be known while
    // boxes are being computed.
    build.boxes = layout_screen(screen, build.frame, &measured_size);
    for (uint64_t i = 0; i < screen.nodes.size(); ++i) {
        build_visual(build, i);
    }
    if (env::is_set("BKFR_TRACE")) {
        const auto with_visual =
            std::count_if(screen.visuals.begin(), screen.visuals.end(), [](Entity e) { return e != Entity::none(); });
        logger()->info("ngui layout {:.0f}x{:.0f} k={:.2f}: {} widget entities", build.frame.virtual_width,
                       build.frame.virtual_height, build.frame.k, with_visual);
    }
    if (const std::optional<std::string> filter = env::get("BKFR_TRACE_NGUI"); filter && !filter->empty()) {
        trace_nodes(build, *filter);
    }
    // Asks for one more rebuild, which takes the update path for the new visuals. A rebuild that
    // spawns none does not set the mark, so this comes to rest.
    if (build.spawned) {
        screen.dirty = true;
    }
    const std::vector<bool> thumbs = thumbs_of(screen);
    const bool trace_hits = env::is_set("BKFR_TRACE_HITS");
    for (uint64_t i = 0; i < screen.nodes.size(); ++i) {
        build_hit(build, i, thumbs, trace_hits);
    }
}

}  // namespace

void build_ngui_screens(engine::app::Sys& sys) {
    bool resized = false;
    // Several resize messages in one run count as a single resize.
    for ([[maybe_unused]] const engine::window::WindowResized& message : sys.read<engine::window::WindowResized>()) {
        resized = true;
    }
    const auto window = sys.query<engine::window::Window, engine::ecs::With<engine::window::PrimaryWindow>>().single();
    if (!window) {
        return;
    }
    const glm::vec2 size = std::get<1>(*window).logical_size();
    World& world = sys.world();
    std::set<std::string>& warned_fonts = sys.local<std::set<std::string>>();
    // The roots are collected first so that the rebuilds, which change the world, do not run
    // inside the query.
    std::vector<Entity> roots;
    for (auto [entity, screen] : sys.query<NguiScreen>()) {
        if (resized || screen.dirty || screen.built_size != size) {
            roots.push_back(entity);
        }
    }
    for (const Entity root : roots) {
        NguiScreen& screen = *world.get_mut<NguiScreen>(root);
        // A minimised window has no room to lay out in: the screen waits, still dirty.
        if (!(size.x > 0.0f) || !(size.y > 0.0f)) {
            screen.dirty = true;
            continue;
        }
        // Has to be cleared before rebuild(), which may set it again.
        screen.dirty = false;
        screen.built_size = size;
        Build build{world, sys.commands(), root, screen, screen_frame(screen, size), {}, warned_fonts, false};
        rebuild(build);
    }
}

}  // namespace brickfire::ngui
