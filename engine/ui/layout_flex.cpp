/*
 * Sizes and positions nodes by recursion. place_root hands a root to place_absolute; place then
 * stores the node's rectangle and calls place_children, which sends absolute children back to
 * place_absolute and the others through measure_item, break_lines and place_line, ending in place
 * again. Positions thus flow from parent to child, while Auto sizes come up from the content
 * through intrinsic_size and children_extent. The memo of those sizes is not cleared, so an
 * instance must not outlive a change to the styles or content it has measured.
 */
#include "engine/ui/layout_flex.hpp"

#include <algorithm>
#include <cmath>

#include <glm/common.hpp>

#include "engine/ui/layout.hpp"
#include "engine/ui/text_wrap.hpp"

namespace engine::ui {

namespace {

constexpr float fit_slack = 0.01f;  // px a line may overflow by rounding before it wraps

// The child's own setting wins; Auto takes over the parent's align_items, with Stretch reached by
// leaving the switch.
AlignSelf effective_align(const Node& parent, const Node& child) {
    if (child.align_self != AlignSelf::Auto) {
        return child.align_self;
    }
    switch (parent.align_items) {
        case AlignItems::Start: return AlignSelf::Start;
        case AlignItems::End: return AlignSelf::End;
        case AlignItems::Center: return AlignSelf::Center;
        case AlignItems::Stretch: break;
    }
    return AlignSelf::Stretch;
}

// Where the first item starts and how far apart items are, for `free` space left on a line.
std::pair<float, float> justify(JustifyContent mode, float free, float gap, size_t count) {
    // `free` already excludes the gaps, so shares of it are added on top of `gap`. With free 60,
    // gap 0 and 3 items, SpaceBetween gives start 0 and step 30, SpaceAround 10 and 20,
    // SpaceEvenly 15 and 15. When items overflow, `free` is negative: End and Center then start
    // before the content edge, SpaceBetween acts like Start, and the last two act like Center.
    const float n = static_cast<float>(count);
    switch (mode) {
        case JustifyContent::Start: break;
        case JustifyContent::End: return {free, gap};
        case JustifyContent::Center: return {free * 0.5f, gap};
        case JustifyContent::SpaceBetween:
            // The count test also keeps n - 1 from being zero; a lone item stays at the start.
            if (free > 0.0f && count > 1) {
                return {0.0f, gap + free / (n - 1.0f)};
            }
            break;
        case JustifyContent::SpaceAround:
            return free > 0.0f ? std::pair{free / (2.0f * n), gap + free / n} : std::pair{free * 0.5f, gap};
        case JustifyContent::SpaceEvenly:
            return free > 0.0f ? std::pair{free / (n + 1.0f), gap + free / (n + 1.0f)} : std::pair{free * 0.5f, gap};
    }
    return {0.0f, gap};
}

// Rounding the edges, not the size, lets neighbours that share an edge keep sharing it. Two items
// 10.4 wide from 0 become 0..10 and 10..21, so equal items may differ by a pixel.
Rect rounded(Rect rect) { return {glm::round(rect.min), glm::round(rect.max)}; }

}  // namespace

FlexLayout::FlexLayout(ecs::World& world, float scale) : world_(world), scale_(scale) {
    const uint32_t bound = world.entities().index_bound();
    // Only the known flags need a cleared value, because the other two arrays are read only after
    // a flag is set.
    memo_known_.assign(bound, 0);
    memo_width_.resize(bound);
    memo_size_.resize(bound);
}

void FlexLayout::place_root(ecs::Entity entity, const Rect& area, ecs::Entity camera) {
    // Must be set before anything is placed, since write stamps it on the nodes of this tree.
    camera_ = camera;
    const Node& node = *world_.get<Node>(entity);
    if (node.display == Display::None) {
        write(entity, ComputedNode{Rect{area.min, area.min}});
        return;
    }
    // A root is placed as absolute whatever its position_type says, so its offsets and percentages
    // refer to `area`, and it starts without a clip.
    place_absolute(entity, node, area, std::nullopt);
}

glm::vec4 FlexLayout::resolve_edges(const UiRect& edges, float base) const {
    // The order left, top, right, bottom lets other methods read the near edge as [axis] and the
    // far edge as [axis + 2]. All four share one base: with a base of 400, a 10 percent top edge
    // is 40.
    return {edges.left.resolve_or_zero(base, scale_), edges.top.resolve_or_zero(base, scale_),
            edges.right.resolve_or_zero(base, scale_), edges.bottom.resolve_or_zero(base, scale_)};
}

void FlexLayout::write(ecs::Entity entity, const ComputedNode& computed) {
    const ComputedNode* old = world_.get<ComputedNode>(entity);
    if (old == nullptr) {
        ComputedNode first = computed;
        first.target_camera = camera_;
        world_.insert(entity, first);
        return;
    }
    ComputedNode next = computed;
    next.target_camera = camera_;
    // The index belongs to build_stack. Carrying it over keeps layout from resetting it and from
    // seeing a difference where the rectangle is the same.
    next.stack_index = old->stack_index;
    if (!(next == *old)) {
        *world_.get_mut<ComputedNode>(entity) = next;
    }
}

void FlexLayout::place(ecs::Entity entity, const Node& node, Rect rect, const std::optional<Rect>& clip,
                       float parent_width) {
    ComputedNode computed;
    computed.padding = resolve_edges(node.padding, parent_width);
    // Text breaks to the width it was measured with, before rounding can take a fraction off it.
    wrap_text_to(entity, rect.size().x - computed.padding.x - computed.padding.z);
    computed.rect = world_.has<NoPixelRounding>(entity) ? rect : rounded(rect);
    computed.clip = clip;
    // A scale of zero or less has no usable reciprocal, so 1 stands in.
    computed.inverse_scale_factor = scale_ > 0.0f ? 1.0f / scale_ : 1.0f;
    write(entity, computed);
    // Children start from the rounded rectangle in `computed`, not from the raw `rect`.
    place_children(entity, node, computed);
}

void FlexLayout::wrap_text_to(ecs::Entity entity, float width) {
    const ShapedText* text = world_.get<ShapedText>(entity);
    if (text == nullptr) {
        return;
    }
    // Padding wider than the node would make the width negative.
    width = std::max(width, 0.0f);
    if (TextLayoutInfo* info = world_.get<TextLayoutInfo>(entity) ? world_.get_mut<TextLayoutInfo>(entity) : nullptr) {
        if (info->wrap_width != width) {
            *info = wrap_text(*text, width);
        }
    } else {
        world_.insert(entity, wrap_text(*text, width));
    }
}

void FlexLayout::place_children(ecs::Entity entity, const Node& node, const ComputedNode& computed) {
    const std::span<const ecs::Entity> children = world_.children(entity);
    if (children.empty()) {
        return;
    }
    const Rect& box = computed.rect;
    // The max corner is held at or beyond the min corner, so oversized padding leaves an empty
    // content box. A box 0..10 with 8 on both sides has min 8 and max 2, which becomes 8..8.
    const Rect content{box.min + glm::vec2(computed.padding.x, computed.padding.y),
                       glm::max(box.max - glm::vec2(computed.padding.z, computed.padding.w),
                                box.min + glm::vec2(computed.padding.x, computed.padding.y))};
    // This clip applies to the children; the node keeps the one it was given. A clipping node cuts
    // at its whole box, padding included, and nested clips only shrink.
    std::optional<Rect> clip = computed.clip;
    if (node.overflow == Overflow::Clip) {
        clip = clip ? clip->intersect(box) : box;
    }
    std::vector<Item> items;
    for (ecs::Entity child : children) {
        const Node* child_node = world_.get<Node>(child);
        if (child_node == nullptr) {
            continue;
        }
        if (child_node->display == Display::None) {
            // The hidden child gets an empty rectangle and its own children are not visited.
            write(child, ComputedNode{Rect{content.min, content.min}});
        } else if (child_node->position_type == PositionType::Absolute) {
            // Absolute children refer to the whole box rather than the content area, and as they
            // never join `items` they take no room in the flow.
            place_absolute(child, *child_node, box, clip);
        } else {
            items.push_back(measure_item(child, *child_node, content.size()));
        }
    }
    place_flow(node, items, content, clip);
}

FlexLayout::Item FlexLayout::measure_item(ecs::Entity entity, const Node& node, glm::vec2 container) {
    const glm::vec4 margin = resolve_edges(node.margin, container.x);
    const std::optional<float> width = node.width.resolve(container.x, scale_);
    const std::optional<float> height = node.height.resolve(container.y, scale_);
    const std::optional<float> max_width = node.max_width.resolve(container.x, scale_);
    glm::vec2 size{width.value_or(0.0f), height.value_or(0.0f)};
    if (!width || !height) {
        float available = width ? *width : container.x - margin.x - margin.z;
        // Capping before measuring makes text find its height at the width it will really get:
        // width 300 with max_width 200 is measured at 200.
        available = max_width ? std::min(available, *max_width) : available;
        const glm::vec2 natural = intrinsic_size(entity, node, std::max(available, 0.0f));
        // The natural size fills only the axis that did not resolve.
        size = {width.value_or(natural.x), height.value_or(natural.y)};
    }
    if (max_width) {
        size.x = std::min(size.x, *max_width);
    }
    return Item{entity, &node, size, margin};
}

glm::vec2 FlexLayout::intrinsic_size(ecs::Entity entity, const Node& node, float available) {
    const bool memo = entity.index < memo_known_.size();
    // Nested Auto nodes ask for the same subtree again at each level, and a hit saves that walk.
    // The width must match exactly, and a new width replaces the old entry.
    if (memo && memo_known_[entity.index] != 0 && memo_width_[entity.index] == available) {
        return memo_size_[entity.index];
    }
    // With a base of zero, percentage padding counts as nothing, as the width it would be a share
    // of is not known at this point. place resolves it against the real parent width.
    const glm::vec4 padding = resolve_edges(node.padding, 0.0f);
    const float inner_available = available - padding.x - padding.z;
    glm::vec2 inner{0.0f};
    // Text takes precedence over ContentSize, and both over children, which then add nothing to
    // the size. For text with 200 available and 10 of padding on both sides, lines break at 180
    // and the padding brings the result back to at most 200.
    if (const ShapedText* text = world_.get<ShapedText>(entity)) {
        inner = wrapped_size(*text, std::max(inner_available, 0.0f));
    } else if (const ContentSize* content = world_.get<ContentSize>(entity)) {
        inner = content->size;
    } else {
        inner = children_extent(entity, node, inner_available);
    }
    const glm::vec2 size = inner + glm::vec2(padding.x + padding.z, padding.y + padding.w);
    if (memo) {
        memo_known_[entity.index] = 1;
        memo_width_[entity.index] = available;
        memo_size_[entity.index] = size;
    }
    return size;
}

glm::vec2 FlexLayout::children_extent(ecs::Entity entity, const Node& node, float available) {
    // The direction becomes a vector index, 0 for x and 1 for y, so one code path serves rows and
    // columns.
    const int main = node.flex_direction == FlexDirection::Row ? 0 : 1;
    const Val& gap_val = main == 0 ? node.column_gap : node.row_gap;
    // A percentage gap counts as zero here, but place_flow later resolves it against the real
    // content size.
    const float gap = gap_val.resolve_or_zero(0.0f, scale_);
    glm::vec2 extent{0.0f};
    size_t count = 0;
    for (ecs::Entity child : world_.children(entity)) {
        const Node* child_node = world_.get<Node>(child);
        if (child_node == nullptr || child_node->display == Display::None ||
            child_node->position_type == PositionType::Absolute) {
            continue;
        }
        const glm::vec4 margin = resolve_edges(child_node->margin, 0.0f);
        // -1 marks an axis without a pixel size. Percentages are treated like Auto, since the
        // container they refer to is what is being measured; a child 50 percent wide counts with
        // its natural width.
        glm::vec2 size{child_node->width.kind == Val::Kind::Px ? child_node->width.value * scale_ : -1.0f,
                       child_node->height.kind == Val::Kind::Px ? child_node->height.value * scale_ : -1.0f};
        if (size.x < 0.0f || size.y < 0.0f) {
            // Each child may use the whole width on its own (text breaks to it); a row that
            // then passes the width sticks out, as a row of fixed-size children would.
            const float child_available = size.x >= 0.0f ? size.x : available - margin.x - margin.z;
            const glm::vec2 natural = intrinsic_size(child, *child_node, std::max(child_available, 0.0f));
            size = {size.x < 0.0f ? natural.x : size.x, size.y < 0.0f ? natural.y : size.y};
        }
        const glm::vec2 outer = size + glm::vec2(margin.x + margin.z, margin.y + margin.w);
        // Extents add up along the direction and take the largest across it. In a row, children of
        // 30x20 and 50x40 with a gap of 10 give 90x40.
        extent[main] += outer[main] + (count > 0 ? gap : 0.0f);
        extent[1 - main] = std::max(extent[1 - main], outer[1 - main]);
        ++count;
    }
    return extent;
}

void FlexLayout::place_flow(const Node& parent, const std::vector<Item>& items, const Rect& content,
                            const std::optional<Rect>& clip) {
    if (items.empty()) {
        return;
    }
    const int main = parent.flex_direction == FlexDirection::Row ? 0 : 1;
    const int cross = 1 - main;
    const glm::vec2 space = content.size();
    // Gaps are named after what they separate: in a row column_gap lies between items and row_gap
    // between lines, and in a column they swap.
    const Val& main_gap_val = main == 0 ? parent.column_gap : parent.row_gap;
    const Val& cross_gap_val = main == 0 ? parent.row_gap : parent.column_gap;
    const float main_gap = main_gap_val.resolve_or_zero(space[main], scale_);
    const float cross_gap = cross_gap_val.resolve_or_zero(space[cross], scale_);
    float line_start = content.min[cross];
    for (const auto& [first, last] : break_lines(parent, items, space[main], main_gap)) {
        const std::span<const Item> line = std::span(items).subspan(first, last - first);
        line_start += place_line(parent, line, content, line_start, main_gap, clip) + cross_gap;
    }
}

std::vector<std::pair<size_t, size_t>> FlexLayout::break_lines(const Node& parent, const std::vector<Item>& items,
                                                               float room, float main_gap) {
    const int main = parent.flex_direction == FlexDirection::Row ? 0 : 1;
    std::vector<std::pair<size_t, size_t>> lines;
    size_t begin = 0;
    float used = 0.0f;
    for (size_t i = 0; i < items.size(); ++i) {
        const float extent = outer(items[i], main);
        // Requiring i > begin gives a line at least one item, so an item larger than `room` sits
        // alone instead of producing an empty line. With room 100, gap 10 and three items of 40,
        // the first two use 90, the third would need 140, and the lines are [0, 2) and [2, 3).
        if (parent.flex_wrap == FlexWrap::Wrap && i > begin && used + main_gap + extent > room + fit_slack) {
            lines.emplace_back(begin, i);
            begin = i;
            used = 0.0f;
        }
        // Right after a break i equals begin, so the first item of a line is charged no gap.
        used += (i > begin ? main_gap : 0.0f) + extent;
    }
    // Closes the last line, or the only one without wrapping. It holds an item because place_flow
    // returns early on an empty list.
    lines.emplace_back(begin, items.size());
    return lines;
}

float FlexLayout::place_line(const Node& parent, std::span<const Item> line, const Rect& content, float line_start,
                             float main_gap, const std::optional<Rect>& clip) {
    const int main = parent.flex_direction == FlexDirection::Row ? 0 : 1;
    const int cross = 1 - main;
    const glm::vec2 space = content.size();
    float line_cross = 0.0f;
    // Relies on the line not being empty, as size() - 1 is unsigned and would wrap around.
    float line_main = main_gap * static_cast<float>(line.size() - 1);
    for (const Item& item : line) {
        line_cross = std::max(line_cross, outer(item, cross));
        line_main += outer(item, main);
    }
    // An unwrapped line spans the whole content box, so alignment and stretching use all of it; a
    // wrapped line is only as deep as its largest item.
    if (parent.flex_wrap == FlexWrap::NoWrap) {
        line_cross = space[cross];
    }
    // `step` already contains the gap, so the loop adds nothing more between items.
    auto [cursor, step] = justify(parent.justify_content, space[main] - line_main, main_gap, line.size());
    cursor += content.min[main];
    for (const Item& item : line) {
        const Node& node = *item.node;
        glm::vec2 size = item.size;
        const AlignSelf align = effective_align(parent, node);
        const Val& cross_size = cross == 0 ? node.width : node.height;
        if (align == AlignSelf::Stretch && cross_size.is_auto()) {
            size[cross] = std::max(0.0f, line_cross - item.margin[cross] - item.margin[cross + 2]);
            // max_width limits x only, so it matters here just for columns, where x is the cross
            // axis.
            if (const std::optional<float> max_width = node.max_width.resolve(space.x, scale_);
                max_width && cross == 0) {
                size.x = std::min(size.x, *max_width);
            }
        }
        glm::vec2 position;
        position[main] = cursor + item.margin[main];
        // A stretched item has no slack unless max_width held it back, and then it stays at the
        // start. An item deeper than its line has negative slack, which End and Center turn into a
        // shift before the line's start.
        const float slack = line_cross - size[cross] - item.margin[cross] - item.margin[cross + 2];
        const float offset = align == AlignSelf::End ? slack : align == AlignSelf::Center ? slack * 0.5f : 0.0f;
        position[cross] = line_start + item.margin[cross] + offset;
        cursor += outer(item, main) + step;
        // Relative nodes keep their place in the flow and are only shifted.
        const std::optional<float> left = node.left.resolve(space.x, scale_);
        const std::optional<float> top = node.top.resolve(space.y, scale_);
        // `left` wins over `right` and `top` over `bottom`. The far edges push inwards, hence the
        // minus: a `right` of 10 moves the node 10 to the left. The cursor has already advanced,
        // so later items do not follow.
        position.x += left ? *left : -node.right.resolve_or_zero(space.x, scale_);
        position.y += top ? *top : -node.bottom.resolve_or_zero(space.y, scale_);
        place(item.entity, node, Rect{position, position + size}, clip, space.x);
    }
    return line_cross;
}

void FlexLayout::place_absolute(ecs::Entity entity, const Node& node, const Rect& box,
                                const std::optional<Rect>& clip) {
    const glm::vec2 container = box.size();
    const glm::vec4 margin = resolve_edges(node.margin, container.x);
    // Ordered like the margins, so [axis] is the near edge and [axis + 2] the far one.
    const std::optional<float> edges[4] = {
        node.left.resolve(container.x, scale_), node.top.resolve(container.y, scale_),
        node.right.resolve(container.x, scale_), node.bottom.resolve(container.y, scale_)};
    const std::optional<float> sizes[2] = {node.width.resolve(container.x, scale_),
                                           node.height.resolve(container.y, scale_)};
    const std::optional<float> max_width = node.max_width.resolve(container.x, scale_);
    glm::vec2 size{0.0f};
    std::optional<glm::vec2> natural;
    // x must come first, because an Auto height is measured at the width found in the first pass.
    for (int axis = 0; axis < 2; ++axis) {
        const std::optional<float>& near = edges[axis];
        const std::optional<float>& far = edges[axis + 2];
        if (sizes[axis]) {
            // An explicit size wins even when both opposite edges are set. Without one, two edges
            // stretch the node between them: a container of 200 with left 10 and right 30 leaves
            // 160.
            size[axis] = *sizes[axis];
        } else if (near && far) {
            size[axis] = std::max(0.0f, container[axis] - *near - *far - margin[axis] - margin[axis + 2]);
        } else {
            // Content fits the width known by now, or else the room up to the far edge of the parent.
            float available =
                axis == 1 ? size.x : container.x - near.value_or(far.value_or(0.0f)) - margin.x - margin.z;
            available = max_width && axis == 0 ? std::min(available, *max_width) : available;
            // If the width already came from the content, the height is taken from that same
            // measurement.
            natural = natural ? natural : intrinsic_size(entity, node, std::max(available, 0.0f));
            size[axis] = (*natural)[axis];
        }
        // Applied within the x pass, so the height is measured at the capped width.
        if (axis == 0 && max_width) {
            size.x = std::min(size.x, *max_width);
        }
    }
    glm::vec2 position{0.0f};
    for (int axis = 0; axis < 2; ++axis) {
        // The near edge decides when both are set, so a node with a fixed or capped size stays at
        // the left or top.
        if (edges[axis]) {
            position[axis] = box.min[axis] + *edges[axis] + margin[axis];
        } else if (edges[axis + 2]) {
            // Measured back from the far side: in a box 0..200, a node 50 wide with `right` 10 and
            // no margin starts at 140.
            position[axis] = box.max[axis] - *edges[axis + 2] - size[axis] - margin[axis + 2];
        } else {
            // With neither edge set the node goes to the corner of the box, not to where the flow
            // would have put it.
            position[axis] = box.min[axis] + margin[axis];
        }
    }
    place(entity, node, Rect{position, position + size}, clip, container.x);
}

}  // namespace engine::ui
