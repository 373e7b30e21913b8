// The writing half of the screen operations.

#include <algorithm>

#include "src/ui/screen_ops.hpp"

namespace brickfire::ngui {

namespace {

// Horizontal place of the pivot within the widget: 0 left, 0.5 centre, 1 right.
float pivot_fraction_x(uint64_t pivot) {
    constexpr float fractions[] = {0.0f, 0.5f, 1.0f};
    // The remainder picks the column in rows of three: pivot 5 gives 5 % 3 = 2, the right edge.
    return fractions[pivot % 3];
}

template <typename Text>
void store_text(NguiScreen& screen, uint64_t node, Text&& text) {
    if (!screen.has_node(node)) {
        return;
    }
    const auto entry = screen.text.find(node);
    // Compared before a new string is stored, so setting the same text every frame does not ask
    // for a rebuild.
    if (entry != screen.text.end() && entry->second == text) {
        return;
    }
    screen.text.insert_or_assign(node, std::string(std::forward<Text>(text)));
    screen.dirty = true;
}

}  // namespace

void set_text(NguiScreen& screen, uint64_t node, std::string_view text) { store_text(screen, node, text); }

void set_text_owned(NguiScreen& screen, uint64_t node, std::string&& text) {
    store_text(screen, node, std::move(text));
}

void set_active(NguiScreen& screen, uint64_t node, bool active) {
    if (!screen.has_node(node)) {
        return;
    }
    // try_emplace leaves an existing value alone, so the old one can be compared. A first override
    // counts as a change even if it matches what the node shows already.
    const auto [entry, added] = screen.active.try_emplace(node, active);
    if (added || entry->second != active) {
        entry->second = active;
        screen.dirty = true;
    }
}

void set_position(NguiScreen& screen, uint64_t node, float x, float y) {
    if (screen.has_node(node)) {
        // No comparison here, unlike the text and active setters: each call on an existing node
        // asks for a rebuild, even with the same position.
        screen.positions.insert_or_assign(node, glm::vec2(x, y));
        screen.dirty = true;
    }
}

void set_size(NguiScreen& screen, uint64_t node, float width, float height) {
    if (screen.has_node(node)) {
        screen.sizes.insert_or_assign(node, glm::vec2(width, height));
        screen.dirty = true;
    }
}

void set_image(NguiScreen& screen, uint64_t node, ImageHandle image) {
    if (screen.has_node(node)) {
        screen.images.insert_or_assign(node, std::move(image));
        screen.dirty = true;
    }
}

void set_fill_amount(NguiScreen& screen, uint64_t node, float amount) {
    if (!screen.has_node(node)) {
        return;
    }
    const auto [entry, added] = screen.fills.try_emplace(node, amount);
    if (added || entry->second != amount) {
        entry->second = amount;
        screen.dirty = true;
    }
}

void set_slider_value(NguiScreen& screen, uint64_t node, float value) {
    if (!screen.has_node(node)) {
        return;
    }
    const float clamped = std::min(std::max(value, 0.0f), 1.0f);
    screen.sliders.insert_or_assign(node, clamped);
    const NodeDef& slider = screen.nodes[node];
    if (!slider.widget || !slider.slider) {
        return;
    }
    const std::optional<uint64_t> thumb = slider.slider->thumb;
    if (thumb && screen.has_node(*thumb)) {
        // The thumb's x is measured from the slider's pivot; its y stays where the file put it.
        const float width = slider.widget->w;
        // With a width of 200 and a value of 0.75, a centre pivot gives 150 - 100 = 50, a left one
        // 150 and a right one -50.
        const float x = clamped * width - width * pivot_fraction_x(slider.widget->pivot);
        screen.positions.insert_or_assign(*thumb, glm::vec2(x, screen.nodes[*thumb].pos[1]));
    }
    screen.dirty = true;
}

void set_node_color(NguiScreen& screen, uint64_t node, const Rgba& color) {
    if (!screen.has_node(node) || !screen.nodes[node].widget) {
        return;
    }
    WidgetDef& widget = *screen.nodes[node].widget;
    // An equal colour on a disabled widget still goes on, because the call also enables it.
    if (widget.color == color && widget.enabled) {
        return;
    }
    // Written into the node's own definition, not an override table, so a later `clone_subtree`
    // copies it; `color_dirty` then tells which nodes changed since the last build.
    widget.color = color;
    widget.enabled = true;
    screen.color_dirty.insert(node);
    screen.dirty = true;
}

void set_sprite_name(NguiScreen& screen, uint64_t node, std::string_view name) {
    // The tests run left to right, so the node and its sprite are known to exist before the name
    // is read.
    if (!screen.has_node(node) || !screen.nodes[node].sprite || screen.nodes[node].sprite->name == name) {
        return;
    }
    screen.nodes[node].sprite->name = std::string(name);
    screen.sprite_dirty.insert(node);
    screen.dirty = true;
}

}  // namespace brickfire::ngui
