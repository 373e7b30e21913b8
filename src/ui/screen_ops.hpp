#pragma once
// The operations through which feature code reads and changes a loaded screen. Every change
// lands in the record's node list or override tables and sets `dirty`, so the next build of the
// screen shows it; operations that find nothing to change leave `dirty` alone where noted.
//
// Nodes are named by index. An index outside the node list is answered with none, an empty
// text, an empty list or false, and a change to it is ignored. Texts compare byte for byte.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/screen.hpp"

namespace brickfire::ngui {

// ---- lookups ----

// The lowest index whose name equals `name`.
std::optional<uint64_t> find_node(const NguiScreen& screen, std::string_view name);
// The first node of `subtree(node)` (so `node` itself first) whose name equals `name`.
std::optional<uint64_t> find_descendant(const NguiScreen& screen, uint64_t node, std::string_view name);
// The lowest index whose `node_path` ends with `suffix`, as text: "Label" matches "Row/NameLabel",
// and the empty suffix matches index 0.
std::optional<uint64_t> find_by_path_suffix(const NguiScreen& screen, std::string_view suffix);
// `node` and all its descendants, in increasing index order.
std::vector<uint64_t> subtree(const NguiScreen& screen, uint64_t node);
// The names from the top-most ancestor down to the node, joined with "/".
std::string node_path(const NguiScreen& screen, uint64_t node);
// Whether the node and every ancestor are active, overrides before the file's values.
bool is_active(const NguiScreen& screen, uint64_t node);
// The text a node shows: its text override; else nothing without a label; else the localised
// label key; else the localised label text; else the label text itself.
std::string label_text(const NguiScreen& screen, uint64_t node);
// The English text for `key`, or the key itself.
std::string localize(const NguiScreen& screen, std::string_view key);
// A second handle to the image of the node's texture, when it names a png the screen loaded.
std::optional<ImageHandle> texture_handle(const NguiScreen& screen, uint64_t node);

// ---- changes ----

// The label text override; `dirty` is left alone when it holds that text already.
void set_text(NguiScreen& screen, uint64_t node, std::string_view text);
void set_text_owned(NguiScreen& screen, uint64_t node, std::string&& text);
// The visibility override; `dirty` when it is new or differs.
void set_active(NguiScreen& screen, uint64_t node, bool active);
// The local position override (in place of the node's own x and y); always `dirty`.
void set_position(NguiScreen& screen, uint64_t node, float x, float y);
// The widget size override, virtual pixels; always `dirty`.
void set_size(NguiScreen& screen, uint64_t node, float width, float height);
// The picture shown in place of the node's sprite or texture (the older one is released).
void set_image(NguiScreen& screen, uint64_t node, ImageHandle image);
// The fill amount of a filled sprite, stored as given; `dirty` unless it is unchanged.
void set_fill_amount(NguiScreen& screen, uint64_t node, float amount);
// Stores `value` clamped to 0..1. A node with a widget and a slider becomes `dirty`, and its
// thumb, if any, is placed at the value along the slider's width (from the file) at its own y.
void set_slider_value(NguiScreen& screen, uint64_t node, float value);
// Sets the widget colour and enables the widget, unless it already has that colour and is
// enabled; the node joins `color_dirty`. Nodes without a widget are left alone.
void set_node_color(NguiScreen& screen, uint64_t node, const Rgba& color);
// Renames the node's sprite; the node joins `sprite_dirty`. Nodes without a sprite, or whose
// sprite has that name, are left alone.
void set_sprite_name(NguiScreen& screen, uint64_t node, std::string_view name);

// Appends a copy of the subtree of `node` and returns the index of the copy of `node`, which
// sits beside it under the same parent. Every index inside the copy that pointed into the
// subtree (parents, anchor targets, thumbs, tweens, mover targets, shown and hidden nodes)
// points at the matching copy; indices outside it are kept. Visibility overrides carry over,
// no other override does.
std::optional<uint64_t> clone_subtree(NguiScreen& screen, uint64_t node);

}  // namespace brickfire::ngui
