// The reading half of the screen operations.

#include <algorithm>

#include "src/ui/screen_ops.hpp"

namespace brickfire::ngui {

namespace {

// The node's parent when it names an earlier node (always so for a loaded screen); walking up
// through it therefore always ends.
std::optional<uint64_t> parent_of(const NguiScreen& screen, uint64_t node) {
    // `nodes` is indexed unchecked here, so the public functions test `has_node` or loop over
    // valid indices before they start a walk.
    const std::optional<uint64_t> parent = screen.nodes[node].parent;
    return parent && *parent < node ? parent : std::nullopt;
}

// Whether `node_path(node)` ends with `suffix`, compared name by name from the node upwards
// without building the path.
bool path_ends_with(const NguiScreen& screen, uint64_t node, std::string_view suffix) {
    // Suffix "Row/Label" on a node "Label" under "BigRow": "Label" and then "/" are cut off the
    // end, and the remaining "Row" ends "BigRow", so it matches.
    for (std::optional<uint64_t> at = node;;) {
        const std::string& name = screen.nodes[*at].name;
        // The rest of the suffix fits inside this name, so this comparison decides the result and
        // no ancestor matters.
        if (suffix.size() <= name.size()) {
            return std::string_view(name).ends_with(suffix);
        }
        if (!suffix.ends_with(name)) {
            return false;
        }
        suffix.remove_suffix(name.size());
        at = parent_of(screen, *at);
        // The suffix was longer than the name, so at least one character is left and `back()` is
        // valid. It has to be the separator, with a parent there to match what precedes it.
        if (!at || suffix.back() != '/') {
            return false;
        }
        suffix.remove_suffix(1);
    }
}

}  // namespace

std::optional<uint64_t> find_node(const NguiScreen& screen, std::string_view name) {
    for (uint64_t i = 0; i < screen.nodes.size(); ++i) {
        if (screen.nodes[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> find_descendant(const NguiScreen& screen, uint64_t node, std::string_view name) {
    // `subtree` answers an index outside the node list with an empty list, so the loop needs no
    // check of its own.
    for (const uint64_t i : subtree(screen, node)) {
        if (screen.nodes[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<uint64_t> find_by_path_suffix(const NguiScreen& screen, std::string_view suffix) {
    for (uint64_t i = 0; i < screen.nodes.size(); ++i) {
        if (path_ends_with(screen, i, suffix)) {
            return i;
        }
    }
    return std::nullopt;
}

std::vector<uint64_t> subtree(const NguiScreen& screen, uint64_t node) {
    if (!screen.has_node(node)) {
        return {};
    }
    std::vector<uint64_t> members;
    std::vector<uint64_t> pending{node};
    while (!pending.empty()) {
        const uint64_t next = pending.back();
        pending.pop_back();
        members.push_back(next);
        // A node beyond the end of the `children` table counts as a leaf.
        if (next < screen.children.size()) {
            pending.insert(pending.end(), screen.children[next].begin(), screen.children[next].end());
        }
    }
    // The stack hands out the last child first, so the members come out of order.
    // `find_descendant` relies on the sorted order to return the lowest matching index.
    std::sort(members.begin(), members.end());
    return members;
}

std::string node_path(const NguiScreen& screen, uint64_t node) {
    if (!screen.has_node(node)) {
        return {};
    }
    std::vector<const std::string*> names{&screen.nodes[node].name};
    // Names are gathered from the node upwards as pointers into the screen, so no string is copied
    // until the path is joined.
    for (std::optional<uint64_t> up = parent_of(screen, node); up; up = parent_of(screen, *up)) {
        names.push_back(&screen.nodes[*up].name);
    }
    std::string path = *names.back();
    // The top-most name already starts the path, hence the `+ 1`; the list always holds at least
    // the node's own name.
    for (auto name = names.rbegin() + 1; name != names.rend(); ++name) {
        path += '/';
        path += **name;
    }
    return path;
}

bool is_active(const NguiScreen& screen, uint64_t node) {
    if (!screen.has_node(node)) {
        return false;
    }
    for (std::optional<uint64_t> at = node; at; at = parent_of(screen, *at)) {
        const auto entry = screen.active.find(*at);
        // An override replaces only this node's own flag. Setting a child active does not show it
        // while an ancestor is inactive.
        if (!(entry != screen.active.end() ? entry->second : screen.nodes[*at].active)) {
            return false;
        }
    }
    return true;
}

std::string localize(const NguiScreen& screen, std::string_view key) {
    const auto entry = screen.strings.find(std::string(key));
    return entry != screen.strings.end() ? entry->second : std::string(key);
}

std::string label_text(const NguiScreen& screen, uint64_t node) {
    if (!screen.has_node(node)) {
        return {};
    }
    // The override is tested before the label, so it is returned even for a node without one, and
    // an empty override gives an empty text.
    if (const auto entry = screen.text.find(node); entry != screen.text.end()) {
        return entry->second;
    }
    const std::optional<LabelDef>& label = screen.nodes[node].label;
    if (!label) {
        return {};
    }
    for (const std::string* key : {&label->key, &label->text}) {
        if (const auto entry = screen.strings.find(*key); entry != screen.strings.end()) {
            return entry->second;
        }
    }
    return label->text;
}

std::optional<ImageHandle> texture_handle(const NguiScreen& screen, uint64_t node) {
    if (!screen.has_node(node) || !screen.nodes[node].texture || !screen.nodes[node].texture->png) {
        return std::nullopt;
    }
    // A png that is named but absent from `textures` gives none, just like a node without a
    // texture.
    const auto entry = screen.textures.find(*screen.nodes[node].texture->png);
    return entry != screen.textures.end() ? std::optional<ImageHandle>(entry->second) : std::nullopt;
}

}  // namespace brickfire::ngui
