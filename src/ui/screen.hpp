#pragma once
// The screen record: one loaded screen with its node list, its images, its texts and the
// run-time overrides that feature code sets through the screen operations. It is a component on
// the screen's root entity and lives exactly as long as that entity.
//
// A node is named by its index in `nodes` everywhere (override tables, messages, hit areas);
// names repeat. Indices are stable: nodes are only ever appended (by `clone_subtree`).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <glm/vec2.hpp>

#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/ecs/entity.hpp"
#include "src/ui/layout_file.hpp"
#include "src/ui/screen_files.hpp"

namespace brickfire::ngui {

using ImageHandle = engine::asset::Handle<engine::asset::Image>;

// An atlas of the screen with its requested page image.
struct AtlasEntry {
    AtlasDef def;
    ImageHandle page;  // without an image while loading, or for ever when the file is missing
};

// A font of the screen with its requested page image.
struct FontEntry {
    std::string name;
    FontDef def;
    ImageHandle page;
};

// What a node's child quads were last built for: a label's shown text or a border-only sprite's
// name, with the node's pixel width and height truncated to integers.
struct LabelCacheKey {
    std::string text;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const LabelCacheKey&) const = default;
};

struct NguiScreen {
    std::vector<NodeDef> nodes;                             // ui.json in file order; parents come first
    std::vector<engine::ecs::Entity> visuals;               // per node: its visual entity, or none
    std::vector<engine::ecs::Entity> hits;                  // per node: its hit-area entity, or none
    std::map<std::string, AtlasEntry> atlases;              // by atlas name
    std::vector<FontEntry> fonts;                           // in the order of fonts.json
    std::unordered_map<std::string, ImageHandle> textures;  // by png name, one per name
    std::unordered_map<std::string, std::string> strings;   // localisation: key or text to English text
    std::unordered_map<uint64_t, bool> active;              // visibility overrides
    std::unordered_map<uint64_t, std::string> text;         // label text overrides
    std::unordered_map<uint64_t, ImageHandle> images;       // pictures shown in place of sprite or texture
    std::unordered_map<uint64_t, glm::vec2> sizes;          // widget width and height, virtual pixels
    std::unordered_map<uint64_t, glm::vec2> positions;      // local x and y in place of the node's own
    std::unordered_map<uint64_t, float> sliders;            // slider values, 0..1
    std::unordered_map<uint64_t, float> fills;              // fill amounts of filled sprites
    std::unordered_set<uint64_t> color_dirty;               // widget colour changed since the last build
    std::unordered_set<uint64_t> sprite_dirty;              // sprite name changed since the last build
    std::unordered_map<uint64_t, LabelCacheKey> label_cache;
    glm::vec2 built_size{0.0f};  // window size of the last build
    bool dirty = true;           // must be rebuilt; set by every change

    // Per node, its children in increasing index order: the parent links of `nodes` turned
    // around, kept in step by `clone_subtree`. Parents are not changed after loading.
    std::vector<std::vector<uint64_t>> children;

    bool has_node(uint64_t node) const { return node < nodes.size(); }
};

// A screen record around `nodes`: one none per node in `visuals` and `hits`, the children
// index, every table empty and `dirty` set.
NguiScreen make_screen(std::vector<NodeDef> nodes);

// The font of that name, or null.
const FontEntry* find_font(const NguiScreen& screen, std::string_view name);

}  // namespace brickfire::ngui
