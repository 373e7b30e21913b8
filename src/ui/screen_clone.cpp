// Copying a subtree of a screen, the way a list gets its rows.

#include <algorithm>

#include "src/ui/screen_ops.hpp"

namespace brickfire::ngui {

namespace {

// Old indices of the copied subtree (increasing) to the indices of their copies from `first` on.
class IndexMap {
public:
    IndexMap(const std::vector<uint64_t>& members, uint64_t first) : members_(members), first_(first) {}

    // The copy's index when `index` is in the subtree, else none.
    std::optional<uint64_t> find(uint64_t index) const {
        const auto at = std::lower_bound(members_.begin(), members_.end(), index);
        if (at == members_.end() || *at != index) {
            return std::nullopt;
        }
        return first_ + static_cast<uint64_t>(at - members_.begin());
    }
    // `index` moved to its copy when it is in the subtree; kept otherwise.
    void remap(uint64_t& index) const { index = find(index).value_or(index); }
    void remap(std::optional<uint64_t>& index) const {
        if (index) {
            remap(*index);
        }
    }

private:
    const std::vector<uint64_t>& members_;
    uint64_t first_;
};

// Points every index that `node` holds into the copied subtree at the copy.
void remap_indices(NodeDef& node, const IndexMap& map) {
    if (node.widget) {
        for (auto& [side, anchor] : node.widget->anchors) {
            map.remap(anchor.target);
        }
    }
    if (node.slider) {
        map.remap(node.slider->thumb);
    }
    if (node.button) {
        map.remap(node.button->tween);
    }
    if (node.press) {
        for (MoverDef& mover : node.press->move) {
            map.remap(mover.target);
        }
        for (std::vector<uint64_t>* list : {&node.press->on_press, &node.press->on_release}) {
            for (uint64_t& index : *list) {
                map.remap(index);
            }
        }
    }
}

}  // namespace

std::optional<uint64_t> clone_subtree(NguiScreen& screen, uint64_t node) {
    if (!screen.has_node(node)) {
        return std::nullopt;
    }
    const std::vector<uint64_t> members = subtree(screen, node);
    const uint64_t first = screen.nodes.size();
    const IndexMap map(members, first);
    screen.children.resize(first);
    screen.visuals.resize(first, engine::ecs::Entity::none());
    screen.hits.resize(first, engine::ecs::Entity::none());
    for (const uint64_t source : members) {
        NodeDef copy = screen.nodes[source];
        // The copy of `node` keeps its parent and so sits beside it.
        if (source != node) {
            map.remap(copy.parent);
        }
        remap_indices(copy, map);
        const uint64_t index = screen.nodes.size();
        if (copy.parent && *copy.parent < index) {
            screen.children[*copy.parent].push_back(index);
        }
        if (const auto entry = screen.active.find(source); entry != screen.active.end()) {
            screen.active.emplace(index, entry->second);
        }
        screen.nodes.push_back(std::move(copy));
        screen.children.emplace_back();
        screen.visuals.push_back(engine::ecs::Entity::none());
        screen.hits.push_back(engine::ecs::Entity::none());
    }
    screen.dirty = true;
    return first;
}

}  // namespace brickfire::ngui
