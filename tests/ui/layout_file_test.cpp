/*
 * Feeds short JSON texts to read_screen_layout and checks which of them give a node list and which
 * are refused with an error that names the cause. The texts are built from two pieces, node and
 * widget, so a test spells out just the members it is about. Refusals run through one
 * parameterised test over a table of Rejected cases. Accepted texts go through read_ok, which
 * returns an empty list on failure, so tests that index into the list check its size first. The
 * tests share no mutable state and can run in any order.
 */
#include "src/ui/layout_file.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace brickfire::ngui {
namespace {

// A node object with the required keys and `extra` members after them.
std::string node(const std::string& extra = "", const std::string& name = "n") {
    // The comma is added here, so `extra` must start with a key and must not end with a comma. For
    // example, node("\"parent\": 0") ends in `"scale": [1, 1], "parent": 0}`, while an empty
    // `extra` leaves just the closing brace. Keys are not checked for repeats, which the NameTwice
    // case relies on.
    return R"({"name": ")" + name + R"(", "active": true, "pos": [0, 0, 0], "scale": [1, 1])" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// The widget object is left open on purpose so that a test can append members such as `, "aspect":
// [2]`. Whoever uses it has to add the closing brace, or the text is not valid JSON.
const std::string widget = R"("widget": {"w": 10, "h": 20, "depth": 0, "pivot": 4, "color": [1, 1, 1, 1],
                                          "enabled": true)";

// A refused text is recorded as a non-fatal failure together with the error and the text, and the
// caller goes on with an empty list.
std::vector<NodeDef> read_ok(const std::string& text) {
    engine::Result<std::vector<NodeDef>> nodes = read_screen_layout(text);
    EXPECT_TRUE(nodes.ok()) << nodes.error() << "\n" << text;
    return nodes ? *nodes : std::vector<NodeDef>{};
}

// One text that must be refused. The name becomes part of the test's name, so it must be unique
// within the table and made of letters, digits and underscores.
struct Rejected {
    std::string name;
    std::string text;
    std::string reason;  // part of the error
};

// GoogleTest finds this overload by its name and argument type and prints the short case name;
// otherwise it would fall back to dumping the bytes of the struct.
void PrintTo(const Rejected& c, std::ostream* os) { *os << c.name; }

class LayoutRejects : public ::testing::TestWithParam<Rejected> {};

// The first check is an ASSERT because the error text only means something once the read has
// failed. Matching a part of the message leaves room for a position or a path around it.
TEST_P(LayoutRejects, TheWholeFile) {
    const engine::Result<std::vector<NodeDef>> nodes = read_screen_layout(GetParam().text);
    ASSERT_FALSE(nodes.ok()) << GetParam().text;
    EXPECT_NE(nodes.error().find(GetParam().reason), std::string::npos) << nodes.error();
}

// The first cases break the JSON or the type of a value: a depth of 1.0 is refused although it is
// whole, since integers must be written without a point. The later ones are well-formed but hold
// bad indices. In ParentLater node 1 exists, yet node 0 may not name it because it comes later. In
// ShownBeyond the single node makes 0 the only good index, so entry 0 passes and entry 1 is
// reported; HiddenBeyond shows that the number in the message is the entry's value, not its
// position.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutRejects,
    ::testing::Values(
        Rejected{"TopLevelObject", "{}", "expected a list of struct NodeDef"},
        Rejected{"TrailingData", "[] x", "trailing characters"}, Rejected{"NotJson", "[{]", "at line 1"},
        Rejected{"PosOfTwo", R"([{"name": "n", "active": true, "pos": [0, 0], "scale": [1, 1]}])",
                 "expected an array of 3 values, found an array of 2 values"},
        Rejected{"PosOfFour", R"([{"name": "n", "active": true, "pos": [0, 0, 0, 0], "scale": [1, 1]}])",
                 "found an array of 4 values"},
        Rejected{"NameTwice", "[" + node(R"("name": "m")") + "]", "duplicate field `name` in struct NodeDef"},
        Rejected{"MissingScale", R"([{"name": "n", "active": true, "pos": [0, 0, 0]}])", "missing field `scale`"},
        Rejected{"ActiveNull", R"([{"name": "n", "active": null, "pos": [0, 0, 0], "scale": [1, 1]}])",
                 "expected a boolean, found null"},
        Rejected{"DepthWithPoint",
                 "[" + node(R"("widget": {"w": 1, "h": 1, "depth": 1.0, "pivot": 0,
                                                            "color": [1, 1, 1, 1], "enabled": true})") +
                     "]",
                 "expected a signed 32-bit integer, found the number 1.0"},
        Rejected{"NegativePivot",
                 "[" + node(R"("widget": {"w": 1, "h": 1, "depth": 0, "pivot": -1,
                                                           "color": [1, 1, 1, 1], "enabled": true})") +
                     "]",
                 "out of range for an unsigned 64-bit integer"},
        Rejected{"AspectModeWithPoint", "[" + node(widget + R"(, "aspect": [2.0, 1.5]})") + "]",
                 "expected a signed 32-bit integer, found the number 2.0"},
        Rejected{"AspectOfOne", "[" + node(widget + R"(, "aspect": [2]})") + "]",
                 "expected an aspect [mode, ratio], found an array of 1 values"},
        Rejected{"LabelWithoutSize", "[" + node(R"("label": {"text": "a"})") + "]", "missing field `size`"},
        Rejected{"OneBadNodeOfMany", "[" + node() + "," + node(R"("rot_z": "0")") + "]",
                 "expected a 32-bit float, found the string \"0\""},
        // Indices that name no node, or a parent that is not an earlier node.
        Rejected{"ParentIsItself", "[" + node(R"("parent": 0)") + "]", "node 0 (\"n\"): parent 0 is not an earlier"},
        Rejected{"ParentLater", "[" + node(R"("parent": 1)") + "," + node() + "]", "parent 1 is not an earlier node"},
        Rejected{"AnchorBeyond",
                 "[" + node(widget + R"(, "anchors": {"left": {"target": 1, "rel": 0, "abs": 0}}})") + "]",
                 "anchor \"left\" target 1 names no node of the 1"},
        Rejected{"ThumbBeyond", "[" + node(R"("slider": {"value": 0, "thumb": 5})") + "]", "slider thumb 5"},
        Rejected{"TweenBeyond", "[" + node(R"("button": {"tween": 9})") + "]", "button tween 9"},
        Rejected{"MoverBeyond", "[" + node(R"("press": {"move": [{"target": 3, "up": [0, 0], "down": [0, 1]}]})") + "]",
                 "mover target 3"},
        Rejected{"ShownBeyond", "[" + node(R"("press": {"on_press": [0, 1]})") + "]", "on_press entry 1"},
        Rejected{"HiddenBeyond", "[" + node(R"("press": {"on_release": [7]})") + "]", "on_release entry 7"}),
    [](const auto& info) { return info.param.name; });

// Blanks and a line break around and inside the list are accepted, unlike the stray `x` of the
// TrailingData case.
TEST(LayoutRead, EmptyListIsAScreenWithoutNodes) { EXPECT_TRUE(read_ok(" [ ]\n ").empty()); }

TEST(LayoutRead, UnknownKeysAreSkippedWhateverTheyHold) {
    // Key names are case-sensitive, so "Active": 5 is an unknown key and its number is never held
    // against the boolean `active`. "x1" appears twice without an error, so the duplicate check
    // covers known keys only. The "name" inside "x4" belongs to the skipped value and must not
    // replace the node's own name.
    const auto nodes = read_ok("[" + node(R"("x1": "s", "x2": 3.5, "x3": [1, {"a": null}], "x4": {"name": 1},
                                       "Active": 5, "x1": 2)") +
                               "]");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].name, "n");
    EXPECT_TRUE(nodes[0].active);
}

TEST(LayoutRead, AbsentKeysTakeTheirDefaults) {
    // Node 1 writes null where node 0 leaves the key out, and both must give an empty optional.
    // Node 2 names parent 0, which is allowed because node 0 comes before it.
    const auto nodes = read_ok("[" + node() + "," + node(R"("parent": null, "widget": null)") + "," +
                               node(R"("parent": 0, "rot_z": -12.5, "kind": "UISprite")") + "]");
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].rot_z, 0.0f);
    EXPECT_FALSE(nodes[0].parent);
    EXPECT_FALSE(nodes[1].parent);
    EXPECT_FALSE(nodes[1].widget);
    // Comparing the optional with 0u fails when it is empty, so this also tells parent 0 from
    // having no parent.
    EXPECT_EQ(nodes[2].parent, 0u);
    EXPECT_EQ(nodes[2].rot_z, -12.5f);
    EXPECT_EQ(nodes[2].kind, "UISprite");
}

TEST(LayoutRead, IntegersReadAsFloatsAndSignedIntegersKeepTheirSign) {
    // Float fields accept `1` as well as `20.5`, whereas depth and pivot take integers only. The
    // depth of -3 has to survive as a negative number, while pivot is compared as unsigned.
    const auto nodes = read_ok(R"([{"name": "n", "active": false, "pos": [1, 2, 3], "scale": [2, -1],
                                    "widget": {"w": 10, "h": 20.5, "depth": -3, "pivot": 8,
                                               "color": [1, 0.5, 0, 1], "enabled": false}}])");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].pos, (Vec3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(nodes[0].scale, (Vec2{2.0f, -1.0f}));
    ASSERT_TRUE(nodes[0].widget);
    EXPECT_EQ(nodes[0].widget->depth, -3);
    EXPECT_EQ(nodes[0].widget->pivot, 8u);
    EXPECT_EQ(nodes[0].widget->h, 20.5f);
    EXPECT_TRUE(nodes[0].widget->anchors.empty());
    EXPECT_FALSE(nodes[0].widget->aspect);
}

TEST(LayoutRead, AnchorsKeepTheLaterOfARepeatedSideAndTargetsMayComeLater) {
    // Node 0 targets node 1, which comes later in the list. That is fine for an anchor, whose
    // target only has to be below the node count of 2, but would be refused for a parent. The
    // anchors object is keyed by free names, so the second "left" replaces the first instead of
    // being a duplicate field.
    const auto nodes = read_ok("[" + node(widget + R"(, "aspect": [2, 1.5], "anchors": {
                                    "left": {"target": 0, "rel": 0, "abs": 1},
                                    "top": {"rel": 1, "abs": -4},
                                    "left": {"target": 1, "rel": 0.5, "abs": 2},
                                    "middle": {"rel": 0, "abs": 0}}})") +
                               "," + node() + "]");
    ASSERT_EQ(nodes.size(), 2u);
    const WidgetDef& w = *nodes[0].widget;
    // Four entries are written, and the repeated "left" leaves three.
    EXPECT_EQ(w.anchors.size(), 3u);
    EXPECT_EQ(w.anchors.at("left").target, 1u);
    // Values such as 0.5 and 1.5 are exact in binary, so comparing them with == is sound.
    EXPECT_EQ(w.anchors.at("left").rel, 0.5f);
    EXPECT_FALSE(w.anchors.at("top").target);
    ASSERT_TRUE(w.aspect);
    EXPECT_EQ(w.aspect->mode, 2);
    EXPECT_EQ(w.aspect->ratio, 1.5f);
}

TEST(LayoutRead, PartsWithOnlyTheirRequiredKeys) {
    // An empty object still means that the part is present: `"button": {}` gives a button with
    // default members, where a missing key gives no button at all.
    const auto nodes =
        read_ok("[" + node(R"("label": {"text": "Play", "size": 24, "align": 2, "overflow": 0, "effect": 0,
                          "effect_color": [0, 0, 0, 1], "effect_dist": [1, -1], "spacing": [0, 0]},
               "panel": {"alpha": 0.5, "depth": 2}, "texture": {},
               "button": {}, "press": {}, "root": {"manual_height": 768},
               "slider": {"value": 0.25}, "sprite": {"name": "s", "type": 3, "flip": 1, "fill_center": true,
                                                     "fill_amount": 0.5, "fill_dir": 0})") +
                "]");
    ASSERT_EQ(nodes.size(), 1u);
    const NodeDef& n = nodes[0];
    // The checks below dereference these optionals, so the test has to stop here if one of them is
    // empty.
    ASSERT_TRUE(n.label && n.panel && n.texture && n.button && n.press && n.root && n.slider && n.sprite);
    EXPECT_EQ(n.label->max_lines, 0);
    EXPECT_EQ(n.label->key, "");
    EXPECT_FALSE(n.label->font);
    EXPECT_FALSE(n.label->gradient);
    // The two gradient colours start as opaque white even though no gradient was given, so code
    // that reads them without looking at the flag gets a neutral tint.
    EXPECT_EQ(n.label->gradient_top, (Rgba{1, 1, 1, 1}));
    EXPECT_EQ(n.label->gradient_bottom, (Rgba{1, 1, 1, 1}));
    EXPECT_EQ(n.panel->clipping, 0);
    EXPECT_EQ(n.panel->clip, (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(n.texture->flip, 0);
    EXPECT_EQ(n.texture->type, 0);
    EXPECT_FALSE(n.texture->png || n.texture->uv || n.texture->material || n.texture->border);
    EXPECT_TRUE(n.button->on_click.empty());
    EXPECT_FALSE(n.button->backdrop || n.button->tween || n.button->hover_color || n.button->pressed_color);
    EXPECT_TRUE(n.press->move.empty() && n.press->on_press.empty() && n.press->on_release.empty());
    EXPECT_EQ(n.root->manual_height, 768.0f);
    EXPECT_FALSE(n.slider->thumb);
    EXPECT_FALSE(n.sprite->atlas);
    EXPECT_EQ(n.sprite->fill_amount, 0.5f);
}

TEST(LayoutRead, EveryKeyOfTheFullParts) {
    // The node under test comes second, so its references to 0 point at a real earlier node and
    // the 1 in on_release is the node itself. With two nodes, both indices are within range.
    const auto nodes = read_ok("[" + node() + "," +
                               node(R"("parent": 0, "collider": [1, 2, 30, 40],
               "texture": {"png": "bg.png", "uv": [0, 0.5, 1, 0.5], "flip": 3, "type": 1, "border": [1, 2, 3, 4],
                           "material": {"shader": "UI/SDF", "floats": {"_Outline": 0.4, "_Smooth": 0.1,
                                                                       "_Outline": 0.45}}},
               "button": {"on_click": ["Go", "Play"], "backdrop": true, "tween": 0,
                          "hover_color": [1, 1, 1, 0.5], "pressed_color": null},
               "press": {"move": [{"target": 0, "up": [0, 0], "down": [0, -2]}], "on_press": [0],
                         "on_release": [1]},
               "slider": {"value": 1, "thumb": 0}, "panel": {"alpha": 1, "depth": 3, "clipping": 3,
                                                             "clip": [0, 0, 100, 50]})",
                                    "child") +
                               "]");
    ASSERT_EQ(nodes.size(), 2u);
    const NodeDef& n = nodes[1];
    EXPECT_EQ(n.collider, (Vec4{1, 2, 30, 40}));
    EXPECT_EQ(n.texture->png, "bg.png");
    EXPECT_EQ(n.texture->uv, (Vec4{0, 0.5f, 1, 0.5f}));
    EXPECT_EQ(n.texture->border, (Vec4{1, 2, 3, 4}));
    EXPECT_EQ(n.texture->material->shader, "UI/SDF");
    // The floats object is a map of free names, so the second "_Outline" wins: 0.45 and not 0.4.
    // The exact comparison expects the text 0.45 to round to the same float as the literal.
    EXPECT_EQ(n.texture->material->floats.at("_Outline"), 0.45f);
    EXPECT_EQ(n.button->on_click, (std::vector<std::string>{"Go", "Play"}));
    EXPECT_EQ(n.button->tween, 0u);
    EXPECT_EQ(n.button->hover_color, (Rgba{1, 1, 1, 0.5f}));
    // A null colour reads as an absent one, next to a hover colour that is set.
    EXPECT_FALSE(n.button->pressed_color);
    ASSERT_EQ(n.press->move.size(), 1u);
    EXPECT_EQ(n.press->move[0].down, (Vec2{0, -2}));
    EXPECT_EQ(n.press->on_release, (std::vector<uint64_t>{1}));
    EXPECT_EQ(n.slider->thumb, 0u);
    EXPECT_EQ(n.panel->clip, (Vec4{0, 0, 100, 50}));
}

}  // namespace
}  // namespace brickfire::ngui
