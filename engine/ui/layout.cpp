/*
 * Resolves style values, lays out the UI trees and works out their drawing order. ui_layout takes
 * the primary window's size and scale, stops early when the system-local LayoutInputs show nothing
 * changed, and otherwise runs compute_layout and then build_stack. That order matters, because
 * build_stack stores stack_index in the ComputedNode that layout has just inserted. The flex work
 * itself is left to one FlexLayout shared by the roots.
 */
#include "engine/ui/layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <glm/common.hpp>

#include "engine/asset/assets.hpp"
#include "engine/math/visibility.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/layout_flex.hpp"
#include "engine/ui/text_wrap.hpp"
#include "engine/window/window.hpp"

namespace engine::ui {

// Percent ignores `scale` because `base` is already in physical pixels; with base 400 and scale 2,
// Px 10 gives 20 and Percent 50 gives 200. Auto yields nullopt, so the caller picks the fallback.
std::optional<float> Val::resolve(float base, float scale) const {
    switch (kind) {
        case Kind::Px: return value * scale;
        case Kind::Percent: return value * 0.01f * base;
        case Kind::Auto: break;
    }
    return std::nullopt;
}

Rect Rect::intersect(const Rect& other) const {
    Rect out{glm::max(min, other.min), glm::min(max, other.max)};
    // Disjoint rectangles would leave max below min; this collapses them to zero size. Spans 0..10
    // and 20..30 give min 20 and max 10, which becomes 20..20.
    out.max = glm::max(out.max, out.min);
    return out;
}

std::optional<glm::vec2> camera_target_size(const ecs::World& world, ecs::Entity camera) {
    const render::Camera* found = world.get<render::Camera>(camera);
    if (found == nullptr || found->target.kind != render::RenderTarget::Kind::Image) {
        return std::nullopt;
    }
    const auto* images = world.resource<asset::Assets<asset::Image>>();
    const asset::Image* image = images ? images->get(found->target.image) : nullptr;
    // An image without area counts as no size, which makes compute_layout fall back to the window
    // rectangle.
    if (image == nullptr || image->width == 0 || image->height == 0) {
        return std::nullopt;
    }
    return glm::vec2(image->width, image->height);
}

bool is_root_node(const ecs::World& world, ecs::Entity entity) {
    const std::optional<ecs::Entity> parent = world.parent(entity);
    // A node under a parent that has no Node is a root too, so a UI tree may hang below an
    // ordinary entity.
    return !parent || !world.has<Node>(*parent);
}

void compute_layout(ecs::World& world, glm::vec2 window_size, float scale) {
    FlexLayout layout(world, scale);
    const Rect window{{0.0f, 0.0f}, window_size};
    std::vector<ecs::Entity> roots;
    for (auto [entity, node] : world.query<Node>()) {
        if (is_root_node(world, entity)) {
            roots.push_back(entity);
        }
    }
    // Placing inserts ComputedNode, which must not happen while the query walks.
    for (ecs::Entity root : roots) {
        const UiTargetCamera* target = world.get<UiTargetCamera>(root);
        if (target == nullptr) {
            layout.place_root(root, window, ecs::Entity::none());
        } else if (const std::optional<glm::vec2> size = camera_target_size(world, target->camera)) {
            layout.place_root(root, Rect{{0.0f, 0.0f}, *size}, target->camera);
        } else {
            layout.place_root(root, window, target->camera);  // an image not loaded yet: keep a size
        }
    }
}

namespace {

// Appends `entity` and its subtree in drawing order; GlobalZIndex descendants go to `lifted`.
void stack_subtree(const ecs::World& world, ecs::Entity entity, std::vector<ecs::Entity>& out,
                   std::vector<std::pair<int32_t, ecs::Entity>>& lifted) {
    // The parent goes in before its children, so it is drawn beneath them.
    out.push_back(entity);
    std::vector<std::pair<int32_t, ecs::Entity>> children;
    for (ecs::Entity child : world.children(entity)) {
        const Node* node = world.get<Node>(child);
        // Skipping here drops the whole subtree, including any GlobalZIndex nodes inside it.
        if (node == nullptr || node->display == Display::None) {
            continue;
        }
        if (const GlobalZIndex* global = world.get<GlobalZIndex>(child)) {
            // The child leaves its parent's range together with its subtree; build_stack walks it
            // later as a context of its own.
            lifted.emplace_back(global->value, child);
            continue;
        }
        const ZIndex* z = world.get<ZIndex>(child);
        children.emplace_back(z ? z->value : 0, child);
    }
    // Stability keeps siblings of equal z in child order: A, B, C with z 1, 0, 0 come out as B, C,
    // A.
    std::stable_sort(children.begin(), children.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [z, child] : children) {
        stack_subtree(world, child, out, lifted);
    }
}

}  // namespace

void build_stack(ecs::World& world) {
    std::vector<std::pair<int32_t, ecs::Entity>> pending;
    for (auto [entity, node] : world.query<Node>()) {
        if (node.display != Display::None && is_root_node(world, entity)) {
            const GlobalZIndex* global = world.get<GlobalZIndex>(entity);
            pending.emplace_back(global ? global->value : 0, entity);
        }
    }
    // Each lifted subtree is stacked on its own, into one flat list, and the ranges are ordered
    // with the roots afterwards.
    struct Context {
        int32_t z;
        size_t order, begin, end;
    };
    std::vector<Context> contexts;
    std::vector<ecs::Entity> flat;
    std::vector<std::pair<int32_t, ecs::Entity>> lifted;
    // `pending` grows during the loop, as lifted nodes found in one subtree are queued behind the
    // rest. Hence the index instead of iterators, which an insertion could invalidate. Lifted
    // nodes nested in lifted subtrees get their turn the same way.
    for (size_t next = 0; next < pending.size(); ++next) {
        const size_t begin = flat.size();
        lifted.clear();
        stack_subtree(world, pending[next].second, flat, lifted);
        contexts.push_back({pending[next].first, next, begin, flat.size()});
        pending.insert(pending.end(), lifted.begin(), lifted.end());
    }
    // `order` is unique, so the unstable sort still has one possible result. At equal z a root
    // precedes a lifted node, since lifted ones are queued later, and the lifted node is therefore
    // drawn on top.
    std::sort(contexts.begin(), contexts.end(),
              [](const Context& a, const Context& b) { return a.z != b.z ? a.z < b.z : a.order < b.order; });
    UiStack& stack = world.init_resource<UiStack>();
    stack.nodes.clear();
    for (const Context& context : contexts) {
        stack.nodes.insert(stack.nodes.end(), flat.begin() + long(context.begin), flat.begin() + long(context.end));
    }
    for (size_t i = 0; i < stack.nodes.size(); ++i) {
        const ComputedNode* computed = world.get<ComputedNode>(stack.nodes[i]);
        // get_mut is reached only for nodes whose position moved, so the others are not written.
        if (computed && computed->stack_index != i) {
            world.get_mut<ComputedNode>(stack.nodes[i])->stack_index = static_cast<uint32_t>(i);
        }
    }
}

void prepare_nodes(Sys& sys) {
    ecs::World& world = sys.world();
    // Entities are gathered first because inserting the component changes the very set the query
    // is walking.
    std::vector<ecs::Entity> missing;
    for (auto [entity, node] : world.query<Node, ecs::Without<math::InheritedVisibility>>()) {
        missing.push_back(entity);
    }
    for (ecs::Entity entity : missing) {
        world.insert(entity, math::InheritedVisibility{});
    }
}

namespace {

// What layout read last time: when none of it changed, the last layout still holds.
struct LayoutInputs {
    // The zero size cannot match a real window, as ui_layout returns before the comparison when
    // there is no area. The first comparison therefore reports a change.
    glm::vec2 size{0.0f};
    float scale = 0.0f;
    std::array<size_t, 8> counts{};  // removals show only as smaller storages
};

template <typename... Cs>
bool any_changed(ecs::World& world) {
    return (!world.query<Cs, ecs::Changed<Cs>>().empty() || ...);
}

bool inputs_changed(ecs::World& world, LayoutInputs& last, glm::vec2 size, float scale) {
    const LayoutInputs now{size,
                           scale,
                           {world.count<Node>(), world.count<ContentSize>(), world.count<ecs::ChildOf>(),
                            world.count<ZIndex>(), world.count<GlobalZIndex>(), world.count<NoPixelRounding>(),
                            world.count<UiTargetCamera>(), world.count<ShapedText>()}};
    // The plain comparisons come first, so the queries run only when size, scale and counts all
    // match. The counts are needed because a removed component leaves nothing for a Changed query
    // to find.
    const bool changed = now.size != last.size || now.scale != last.scale || now.counts != last.counts ||
                         any_changed<Node, ContentSize, ShapedText, ecs::Children, ecs::ChildOf, ZIndex, GlobalZIndex,
                                     NoPixelRounding, UiTargetCamera>(world);
    last = now;
    return changed;
}

}  // namespace

void ui_layout(Sys& sys) {
    ecs::World& world = sys.world();
    auto windows = world.query<window::Window, ecs::With<window::PrimaryWindow>>();
    auto primary = windows.begin();
    if (primary == windows.end()) {
        return;
    }
    const window::Window& window = std::get<1>(*primary);
    const glm::vec2 size(window.physical_size);
    // Returning before inputs_changed leaves the remembered inputs alone, so a window that loses
    // its area and regains the same size does not count as resized.
    if (size.x <= 0.0f || size.y <= 0.0f) {
        return;
    }
    const UiScale* ui_scale = world.resource<UiScale>();
    // A missing UiScale counts as 1. A window factor of 1.5 with a UiScale of 2 makes one logical
    // pixel 3 physical ones.
    const float scale = window.scale_factor() * (ui_scale ? ui_scale->value : 1.0f);
    if (!inputs_changed(world, sys.local<LayoutInputs>(), size, scale)) {
        return;
    }
    compute_layout(world, size, scale);
    build_stack(world);
}

}  // namespace engine::ui
