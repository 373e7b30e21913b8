#pragma once
// Per screen, the indices of the nodes of one kind, found again only when the screen's node list
// grew (nodes are only ever appended), so a system that looks at a few kinds of node every frame
// does not walk every node every frame.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "src/ui/screen.hpp"

namespace brickfire::ngui {

class NodeCache {
public:
    template <typename Wanted>
    const std::vector<uint64_t>& nodes(engine::ecs::Entity entity, const NguiScreen& screen, Wanted wanted) {
        Entry& entry = entries_[entity];
        if (entry.counted != screen.nodes.size()) {
            entry.nodes.clear();
            for (uint64_t node = 0; node < screen.nodes.size(); ++node) {
                if (wanted(screen.nodes[node])) {
                    entry.nodes.push_back(node);
                }
            }
            entry.counted = screen.nodes.size();
        }
        return entry.nodes;
    }

private:
    struct Entry {
        size_t counted = 0;
        std::vector<uint64_t> nodes;
    };
    std::unordered_map<engine::ecs::Entity, Entry> entries_;
};

}  // namespace brickfire::ngui
