#pragma once
// The node list of an exported screen (ui/<screen>/ui.json): one array of node records, each node
// addressed by its index in that array. Every record reads strictly through the JSON layer: keys
// match exactly, unknown keys are skipped, a repeated key, a missing required key, a value of the
// wrong type (null included where nothing is optional), an integer outside its range or written
// with a fraction, a negative index or an array of the wrong length rejects the whole file.
//
// Colours are red, green, blue, alpha in 0..1; positions and sizes are virtual pixels with y up.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"
#include "src/core/json_record.hpp"

namespace brickfire::ngui {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;  // also a rectangle: centre x, centre y, width, height
using Rgba = std::array<float, 4>;

// One anchored side of a widget.
struct AnchorDef {
    std::optional<uint64_t> target;  // node whose edges the side follows; none: the screen's edges
    float rel = 0.0f;                // place between the target's low (0) and high (1) edge
    float abs = 0.0f;                // offset from that place, virtual pixels times the parent's scale
};

// Aspect rule of an anchored widget, written [mode, ratio]: mode 1 the height follows the width,
// mode 2 the width follows the height, other modes none; ratio is width over height.
struct AspectDef {
    int32_t mode = 0;
    float ratio = 0.0f;
};

// The widget rectangle and its colour.
struct WidgetDef {
    float w = 0.0f;
    float h = 0.0f;
    int32_t depth = 0;   // drawing order inside the nearest panel
    uint64_t pivot = 0;  // 0..8: column pivot % 3 (left, centre, right), row pivot / 3 (top, middle, bottom)
    Rgba color{};        // alpha 0: no visual
    bool enabled = false;
    std::map<std::string, AnchorDef> anchors;  // "left", "right", "bottom", "top"; other keys kept
    std::optional<AspectDef> aspect;
};

// An atlas sprite.
struct SpriteDef {
    std::optional<std::string> atlas;
    std::string name;
    int32_t type = 0;  // 0 simple, 1 sliced, 2 tiled, 3 filled, 4 drawn as sliced
    int32_t flip = 0;  // 0 none, 1 horizontal, 2 vertical, 3 both
    bool fill_center = false;
    float fill_amount = 0.0f;  // 0..1 of a filled sprite; 0.999 and above draws it whole
    int32_t fill_dir = 0;      // 0 horizontal, 1 vertical, other values whole
};

// A text.
struct LabelDef {
    std::string text;  // as exported, with its colour markup
    std::optional<std::string> font;
    float size = 0.0f;     // virtual pixels
    int32_t align = 0;     // 1 left, 2 centre, 3 right, others by the pivot's column
    int32_t overflow = 0;  // 0 shrinks to fit, 2 the rectangle takes the text's size
    int32_t effect = 0;    // 1 shadow, 2 outline of 4 copies, 3 outline of 8 copies
    Rgba effect_color{};
    Vec2 effect_dist{};
    Vec2 spacing{};         // between characters (x) and lines (y)
    int32_t max_lines = 0;  // 0 or less: no limit
    std::string key;        // localisation key
    bool gradient = false;
    Rgba gradient_top{1.0f, 1.0f, 1.0f, 1.0f};
    Rgba gradient_bottom{1.0f, 1.0f, 1.0f, 1.0f};
};

// Shader settings of a texture.
struct MaterialDef {
    std::optional<std::string> shader;    // a name containing "SDF" marks a distance-field image
    std::map<std::string, float> floats;  // parameters by name ("_Outline", "_Smooth")
};

// An image file of the screen folder.
struct TextureDef {
    std::optional<std::string> png;
    std::optional<Vec4> uv;  // x, y, w, h in fractions of the image, y from its bottom edge
    std::optional<MaterialDef> material;
    int32_t flip = 0;
    int32_t type = 0;  // 1 sliced by `border`, 2 tiled, others simple
    std::optional<Vec4> border;
};

// A panel: opacity, depth group and clip rectangle of the nodes below it.
struct PanelDef {
    float alpha = 0.0f;
    int32_t depth = 0;
    int32_t clipping = 0;  // not 0: `clip` is the frame of anchors that target the panel
    Vec4 clip{};           // centre x, centre y, width, height in the panel node's units
};

// One node moved while its owner is pressed.
struct MoverDef {
    uint64_t target = 0;
    Vec2 up{};    // local position while not pressed
    Vec2 down{};  // local position while pressed
};

// Feedback while a node is pressed.
struct PressDef {
    std::vector<MoverDef> move;
    std::vector<uint64_t> on_press;    // shown while pressed, hidden otherwise
    std::vector<uint64_t> on_release;  // hidden while pressed, shown otherwise
};

// A clickable node.
struct ButtonDef {
    std::vector<std::string> on_click;  // as exported; nothing reads it
    bool backdrop = false;              // the hit area shows no highlight of its own
    std::optional<uint64_t> tween;      // node whose widget colour follows hover and press; none: this one
    std::optional<Rgba> hover_color;
    std::optional<Rgba> pressed_color;
};

// A horizontal slider.
struct SliderDef {
    float value = 0.0f;  // initial value, 0..1
    std::optional<uint64_t> thumb;
};

// The screen root.
struct RootDef {
    float manual_height = 0.0f;  // virtual screen height in virtual pixels
};

// One node of the screen.
struct NodeDef {
    std::string name;                // not unique; what a click reports and a segment of node paths
    std::optional<uint64_t> parent;  // always an earlier node; none for a top node
    bool active = false;             // own initial visibility
    Vec3 pos{};                      // local position in the parent's units; z is not used
    Vec2 scale{};
    float rot_z = 0.0f;  // degrees about the view axis
    std::optional<std::string> kind;
    std::optional<WidgetDef> widget;
    std::optional<SpriteDef> sprite;
    std::optional<LabelDef> label;
    std::optional<TextureDef> texture;
    std::optional<PanelDef> panel;
    std::optional<Vec4> collider;  // hit box: centre x, centre y, width, height in local units
    std::optional<PressDef> press;
    std::optional<ButtonDef> button;
    std::optional<RootDef> root;
    std::optional<SliderDef> slider;
};

void describe(json::Fields<AnchorDef>& f);
void describe(json::Fields<WidgetDef>& f);
void describe(json::Fields<SpriteDef>& f);
void describe(json::Fields<LabelDef>& f);
void describe(json::Fields<MaterialDef>& f);
void describe(json::Fields<TextureDef>& f);
void describe(json::Fields<PanelDef>& f);
void describe(json::Fields<MoverDef>& f);
void describe(json::Fields<PressDef>& f);
void describe(json::Fields<ButtonDef>& f);
void describe(json::Fields<SliderDef>& f);
void describe(json::Fields<RootDef>& f);
void describe(json::Fields<NodeDef>& f);

// Reads ui.json. Beyond the record rules, the node list is refused when a parent is not an
// earlier node, or when an anchor target, slider thumb, button tween, mover target or shown or
// hidden node names no node of the list; the error names the node and the index.
engine::Result<std::vector<NodeDef>> read_screen_layout(std::string_view text);

// The reason the node list's indices cannot be followed safely, or success.
engine::Status check_node_indices(const std::vector<NodeDef>& nodes);

}  // namespace brickfire::ngui

namespace brickfire::json {

template <>
void decode<ngui::AspectDef>(const Value& value, ngui::AspectDef& out);
template <>
Value encode<ngui::AspectDef>(const ngui::AspectDef& value);

}  // namespace brickfire::json
