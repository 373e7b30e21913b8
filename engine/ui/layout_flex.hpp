#pragma once
// The flex subset behind compute_layout: sizes, flex lines with gaps, justification and
// alignment, absolute placement, clipping and pixel rounding. One instance lays out one frame.
#include <span>
#include <utility>
#include <vector>
#include "engine/ecs/world.hpp"
#include "engine/ui/node.hpp"

namespace engine::ui {

class FlexLayout {
public:
    FlexLayout(ecs::World& world, float scale);
    // Places a root node (and its subtree) against `area`, the target of `camera` (none: the window).
    void place_root(ecs::Entity entity, const Rect& area, ecs::Entity camera);

private:
    struct Item {
        ecs::Entity entity;
        const Node* node;
        glm::vec2 size;    // border box
        glm::vec4 margin;  // left, top, right, bottom
    };
    // Sets the node's border box and lays out its children inside it.
    void place(ecs::Entity entity, const Node& node, Rect rect, const std::optional<Rect>& clip, float parent_width);
    void place_children(ecs::Entity entity, const Node& node, const ComputedNode& computed);
    void place_flow(const Node& parent, const std::vector<Item>& items, const Rect& content,
                    const std::optional<Rect>& clip);
    // The flex lines of `items`, [first, last) each, for `room` px along the main axis.
    static std::vector<std::pair<size_t, size_t>> break_lines(const Node& parent, const std::vector<Item>& items,
                                                              float room, float main_gap);
    // Places one line's items from `line_start` across; returns the line's extent across.
    float place_line(const Node& parent, std::span<const Item> line, const Rect& content, float line_start,
                     float main_gap, const std::optional<Rect>& clip);
    // The item's margin box along `axis`.
    static float outer(const Item& item, int axis) {
        return item.size[axis] + item.margin[axis] + item.margin[axis + 2];
    }
    void place_absolute(ecs::Entity entity, const Node& node, const Rect& padding_box, const std::optional<Rect>& clip);
    // The item's size before flex placement, `container` being the parent's content size.
    Item measure_item(ecs::Entity entity, const Node& node, glm::vec2 container);
    // Border-box size the node's content calls for (padding included) when it may be at most
    // `available` px wide (text breaks to it); memoised per frame for the last width asked.
    glm::vec2 intrinsic_size(ecs::Entity entity, const Node& node, float available);
    // The flow children's outer extent along and across the node's direction.
    glm::vec2 children_extent(ecs::Entity entity, const Node& node, float available);
    // Breaks a text node's lines to its content `width`.
    void wrap_text_to(ecs::Entity entity, float width);
    glm::vec4 resolve_edges(const UiRect& edges, float base) const;
    void write(ecs::Entity entity, const ComputedNode& computed);

    ecs::World& world_;
    float scale_;
    ecs::Entity camera_;               // of the tree being placed
    std::vector<uint8_t> memo_known_;  // by entity index
    std::vector<float> memo_width_;
    std::vector<glm::vec2> memo_size_;
};

}  // namespace engine::ui
