/*
 * Builds a fresh record from a node list, turning parent links into child lists, and looks fonts
 * up by name.
 */
#include "src/ui/screen.hpp"

#include <algorithm>

namespace brickfire::ngui {

NguiScreen make_screen(std::vector<NodeDef> nodes) {
    NguiScreen screen;
    screen.nodes = std::move(nodes);
    const size_t count = screen.nodes.size();
    screen.visuals.assign(count, engine::ecs::Entity::none());
    screen.hits.assign(count, engine::ecs::Entity::none());
    screen.children.resize(count);
    for (size_t i = 0; i < count; ++i) {
        // A parent that is not an earlier node is no parent (the reader refuses such lists).
        if (const std::optional<uint64_t> parent = screen.nodes[i].parent; parent && *parent < i) {
            // `i` only rises, so each child list comes out in increasing order without sorting.
            screen.children[*parent].push_back(i);
        }
    }
    return screen;
}

const FontEntry* find_font(const NguiScreen& screen, std::string_view name) {
    const auto found = std::find_if(screen.fonts.begin(), screen.fonts.end(),
                                    [name](const FontEntry& font) { return font.name == name; });
    // The first match wins; the pointer leads into `screen.fonts` and may dangle once that vector
    // changes.
    return found == screen.fonts.end() ? nullptr : &*found;
}

}  // namespace brickfire::ngui
