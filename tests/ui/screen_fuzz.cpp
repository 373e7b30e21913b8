// libFuzzer target for the files of an exported screen folder: any bytes are read as ui.json,
// atlases.json, fonts.json, filters.json and the strings file. A node list that reads is turned
// into a screen record and worked on by every lookup and by copies of its subtrees; every index
// the record holds afterwards must name one of its nodes, and no walk may run away.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "src/ui/layout_file.hpp"
#include "src/ui/screen.hpp"
#include "src/ui/screen_files.hpp"
#include "src/ui/screen_ops.hpp"

namespace {

using namespace brickfire::ngui;

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void require_in_list(const NguiScreen& screen, const std::optional<uint64_t>& index) {
    require(!index || screen.has_node(*index));
}

// Every index a node holds names a node, and parents come before their children.
void check_indices(const NguiScreen& screen) {
    for (uint64_t i = 0; i < screen.nodes.size(); ++i) {
        const NodeDef& node = screen.nodes[i];
        require(!node.parent || *node.parent < i);
        if (node.widget) {
            for (const auto& [side, anchor] : node.widget->anchors) {
                require_in_list(screen, anchor.target);
            }
        }
        if (node.slider) require_in_list(screen, node.slider->thumb);
        if (node.button) require_in_list(screen, node.button->tween);
        if (node.press) {
            for (const MoverDef& mover : node.press->move) require(screen.has_node(mover.target));
            for (const uint64_t index : node.press->on_press) require(screen.has_node(index));
            for (const uint64_t index : node.press->on_release) require(screen.has_node(index));
        }
    }
}

void work_on(NguiScreen& screen) {
    const uint64_t count = screen.nodes.size();
    for (uint64_t i = 0; i <= count; ++i) {
        const std::string path = node_path(screen, i);
        require_in_list(screen, find_by_path_suffix(screen, path));
        if (i < count) require_in_list(screen, find_node(screen, screen.nodes[i].name));
        (void)is_active(screen, i);
        (void)label_text(screen, i);
        for (const uint64_t member : subtree(screen, i)) require(member < count);
    }
    // Copies of the first few subtrees, and of a copy.
    for (uint64_t i = 0; i < count && i < 8; ++i) {
        const std::optional<uint64_t> copy = clone_subtree(screen, i);
        require(copy.has_value());
        require_in_list(screen, clone_subtree(screen, *copy));
    }
    require(!clone_subtree(screen, screen.nodes.size()).has_value());
    check_indices(screen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)read_atlases_file(text);
    (void)read_fonts_file(text);
    (void)read_filters_file(text);
    (void)read_strings_file(text);
    auto nodes = read_screen_layout(text);
    if (!nodes) {
        return 0;
    }
    // Each copy doubles a subtree: keep the lists whose copies stay small.
    if (nodes->size() > 64) {
        return 0;
    }
    NguiScreen screen = make_screen(std::move(nodes).value());
    check_indices(screen);
    work_on(screen);
    return 0;
}
