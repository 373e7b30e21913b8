/*
 * Reads a screen's node list from JSON and refuses one whose node indices do not hold. Each
 * describe overload ties JSON keys to struct members and says whether a key may be missing;
 * AspectDef, being an array in the file, has its own decode and encode instead. read_screen_layout
 * first lets the JSON layer build the records and then runs check_node_indices over the complete
 * list, since an index may name a later node. Callers get either the whole list or an error.
 */
#include "src/ui/layout_file.hpp"

#include <fmt/format.h>

namespace brickfire::json {

// The two values are told apart by position alone, mode first and ratio second: [1, 1.5] makes a
// widget 300 wide 200 high. As a specialisation it must be declared before the first use that
// would instantiate the template, hence the declaration in the header.
template <>
void decode<ngui::AspectDef>(const Value& value, ngui::AspectDef& out) {
    const std::vector<Value>& parts = exact_array(value, 2, "an aspect [mode, ratio]");
    decode(parts[0], out.mode);
    decode(parts[1], out.ratio);
}

// Writes the same order that decode reads, so the two must change together.
template <>
Value encode<ngui::AspectDef>(const ngui::AspectDef& value) {
    return Value::array({encode(value.mode), encode(value.ratio)});
}

}  // namespace brickfire::json

namespace brickfire::ngui {

using json::defaulted;
using json::optional;
using json::required;

// In these overloads `optional` goes with std::optional members and `defaulted` with plain members
// whose initial value in the struct is usable as it stands. The key strings are the file format: a
// member can be renamed freely, but changing a key, or adding a required one, makes existing files
// fail or lose the value.
void describe(json::Fields<AnchorDef>& f) {
    f.name = "AnchorDef";
    f.field("target", &AnchorDef::target, optional);
    f.field("rel", &AnchorDef::rel, required);
    f.field("abs", &AnchorDef::abs, required);
}

void describe(json::Fields<WidgetDef>& f) {
    f.name = "WidgetDef";
    f.field("w", &WidgetDef::w, required);
    f.field("h", &WidgetDef::h, required);
    f.field("depth", &WidgetDef::depth, required);
    f.field("pivot", &WidgetDef::pivot, required);
    f.field("color", &WidgetDef::color, required);
    f.field("enabled", &WidgetDef::enabled, required);
    // A widget without anchors gets an empty map, and index_outside then has nothing to check for
    // it.
    f.field("anchors", &WidgetDef::anchors, defaulted);
    f.field("aspect", &WidgetDef::aspect, optional);
}

// The fill keys are required for every sprite type, even though they matter only to a filled one;
// only the atlas may be absent.
void describe(json::Fields<SpriteDef>& f) {
    f.name = "SpriteDef";
    f.field("atlas", &SpriteDef::atlas, optional);
    f.field("name", &SpriteDef::name, required);
    f.field("type", &SpriteDef::type, required);
    f.field("flip", &SpriteDef::flip, required);
    f.field("fill_center", &SpriteDef::fill_center, required);
    f.field("fill_amount", &SpriteDef::fill_amount, required);
    f.field("fill_dir", &SpriteDef::fill_dir, required);
}

void describe(json::Fields<LabelDef>& f) {
    f.name = "LabelDef";
    f.field("text", &LabelDef::text, required);
    f.field("font", &LabelDef::font, optional);
    f.field("size", &LabelDef::size, required);
    f.field("align", &LabelDef::align, required);
    f.field("overflow", &LabelDef::overflow, required);
    f.field("effect", &LabelDef::effect, required);
    f.field("effect_color", &LabelDef::effect_color, required);
    f.field("effect_dist", &LabelDef::effect_dist, required);
    f.field("spacing", &LabelDef::spacing, required);
    // The struct's initial values for these last five keys describe a plain label: no line limit,
    // an empty key, and no gradient. The white gradient colours would multiply the text colour by
    // 1.
    f.field("max_lines", &LabelDef::max_lines, defaulted);
    f.field("key", &LabelDef::key, defaulted);
    f.field("gradient", &LabelDef::gradient, defaulted);
    f.field("gradient_top", &LabelDef::gradient_top, defaulted);
    f.field("gradient_bottom", &LabelDef::gradient_bottom, defaulted);
}

void describe(json::Fields<MaterialDef>& f) {
    f.name = "MaterialDef";
    f.field("shader", &MaterialDef::shader, optional);
    f.field("floats", &MaterialDef::floats, defaulted);
}

void describe(json::Fields<TextureDef>& f) {
    f.name = "TextureDef";
    f.field("png", &TextureDef::png, optional);
    f.field("uv", &TextureDef::uv, optional);
    f.field("material", &TextureDef::material, optional);
    f.field("flip", &TextureDef::flip, defaulted);
    f.field("type", &TextureDef::type, defaulted);
    f.field("border", &TextureDef::border, optional);
}

void describe(json::Fields<PanelDef>& f) {
    f.name = "PanelDef";
    f.field("alpha", &PanelDef::alpha, required);
    f.field("depth", &PanelDef::depth, required);
    // Without these keys clipping is 0, which leaves the clip rectangle unused.
    f.field("clipping", &PanelDef::clipping, defaulted);
    f.field("clip", &PanelDef::clip, defaulted);
}

// The target is a required node index; index_outside checks it against the list.
void describe(json::Fields<MoverDef>& f) {
    f.name = "MoverDef";
    f.field("target", &MoverDef::target, required);
    f.field("up", &MoverDef::up, required);
    f.field("down", &MoverDef::down, required);
}

void describe(json::Fields<PressDef>& f) {
    f.name = "PressDef";
    f.field("move", &PressDef::move, defaulted);
    f.field("on_press", &PressDef::on_press, defaulted);
    f.field("on_release", &PressDef::on_release, defaulted);
}

void describe(json::Fields<ButtonDef>& f) {
    f.name = "ButtonDef";
    f.field("on_click", &ButtonDef::on_click, defaulted);
    f.field("backdrop", &ButtonDef::backdrop, defaulted);
    // An absent tween means the button's own node, so index_outside skips it rather than reporting
    // it.
    f.field("tween", &ButtonDef::tween, optional);
    f.field("hover_color", &ButtonDef::hover_color, optional);
    f.field("pressed_color", &ButtonDef::pressed_color, optional);
}

void describe(json::Fields<SliderDef>& f) {
    f.name = "SliderDef";
    f.field("value", &SliderDef::value, required);
    f.field("thumb", &SliderDef::thumb, optional);
}

void describe(json::Fields<RootDef>& f) {
    f.name = "RootDef";
    f.field("manual_height", &RootDef::manual_height, required);
}

// The parts from `widget` to `slider` are optional, and their presence decides what a node is;
// code must test a part before reading it, as index_outside does.
void describe(json::Fields<NodeDef>& f) {
    f.name = "NodeDef";
    f.field("name", &NodeDef::name, required);
    f.field("parent", &NodeDef::parent, optional);
    f.field("active", &NodeDef::active, required);
    f.field("pos", &NodeDef::pos, required);
    f.field("scale", &NodeDef::scale, required);
    f.field("rot_z", &NodeDef::rot_z, defaulted);
    f.field("kind", &NodeDef::kind, optional);
    f.field("widget", &NodeDef::widget, optional);
    f.field("sprite", &NodeDef::sprite, optional);
    f.field("label", &NodeDef::label, optional);
    f.field("texture", &NodeDef::texture, optional);
    f.field("panel", &NodeDef::panel, optional);
    f.field("collider", &NodeDef::collider, optional);
    f.field("press", &NodeDef::press, optional);
    f.field("button", &NodeDef::button, optional);
    f.field("root", &NodeDef::root, optional);
    f.field("slider", &NodeDef::slider, optional);
}

namespace {

// The first index that node i holds and that names no node, with the field that holds it.
std::optional<std::pair<std::string, uint64_t>> index_outside(const NodeDef& node, size_t count) {
    // An absent index counts as inside, since it names no node to follow.
    auto outside = [count](const std::optional<uint64_t>& index) { return index && *index >= count; };
    if (node.widget) {
        // The map iterates in key order, so of several bad anchors "bottom" is reported before
        // "left", whatever the order in the file.
        for (const auto& [side, anchor] : node.widget->anchors) {
            if (outside(anchor.target)) {
                return std::pair{"anchor \"" + side + "\" target", *anchor.target};
            }
        }
    }
    if (node.slider && outside(node.slider->thumb)) {
        return std::pair{std::string("slider thumb"), *node.slider->thumb};
    }
    if (node.button && outside(node.button->tween)) {
        return std::pair{std::string("button tween"), *node.button->tween};
    }
    // The checks that remain all look inside press, so a node without it is done here.
    if (!node.press) {
        return std::nullopt;
    }
    for (const MoverDef& mover : node.press->move) {
        if (mover.target >= count) {
            return std::pair{std::string("mover target"), mover.target};
        }
    }
    // The pairs hold pointers to the two lists, which saves copying them, and carry the wording
    // for the error.
    for (const auto& [what, list] :
         {std::pair{"on_press entry", &node.press->on_press}, std::pair{"on_release entry", &node.press->on_release}}) {
        for (const uint64_t index : *list) {
            if (index >= count) {
                return std::pair{std::string(what), index};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// Stops at the first node that breaks a rule. Parents must come earlier, while the other indices
// may name any node of the list, later ones and the node itself included.
engine::Status check_node_indices(const std::vector<NodeDef>& nodes) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        const NodeDef& node = nodes[i];
        // Parents before their children: every walk up the tree ends.
        if (node.parent && *node.parent >= i) {
            return engine::Error{
                fmt::format("node {} (\"{}\"): parent {} is not an earlier node", i, node.name, *node.parent)};
        }
        if (const auto outside = index_outside(node, nodes.size())) {
            return engine::Error{fmt::format("node {} (\"{}\"): {} {} names no node of the {}", i, node.name,
                                             outside->first, outside->second, nodes.size())};
        }
    }
    return {};
}

engine::Result<std::vector<NodeDef>> read_screen_layout(std::string_view text) {
    engine::Result<std::vector<NodeDef>> nodes = json::read<std::vector<NodeDef>>(text);
    // A parse error goes back unchanged; the index check needs a list to work on.
    if (!nodes) {
        return nodes;
    }
    // The status and the result are different types, so the message is wrapped in a new error, and
    // the decoded list is dropped.
    if (engine::Status indices = check_node_indices(*nodes); !indices) {
        return engine::Error{indices.error()};
    }
    return nodes;
}

}  // namespace brickfire::ngui
