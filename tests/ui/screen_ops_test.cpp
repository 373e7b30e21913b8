/*
 * The tests build small node trees in memory and check the functions that find, read, change and
 * clone the nodes of an NguiScreen, without an app or a renderer. A node is known by its index in
 * screen.nodes, and links such as parent, thumb and anchor target are indices too. Most setters
 * leave the node as loaded and store an override in a map keyed by that index, which the readers
 * consult first. Changes are reported through screen.dirty, so both fixtures clear it after
 * building, and a test then sees only what its own calls did. The second fixture adds links
 * between nodes to show how cloning rewrites them.
 */
#include "src/ui/screen_ops.hpp"

#include <functional>
#include <tuple>
#include <unordered_set>

#include <gtest/gtest.h>

#include "engine/asset/assets.hpp"
#include "tests/ui/screen_kit.hpp"

namespace brickfire::ngui {
namespace {

using testing::node;
using testing::widget;

LabelDef label(std::string text, std::string key = "") {
    LabelDef def;
    def.text = std::move(text);
    def.key = std::move(key);
    return def;
}

// Panel
//   Buttons
//     BtnResume
//     Ok
//   Ok
//   OtherBtnQuit
//   BtnQuit (label "Quit")
class Operations : public ::testing::Test {
protected:
    // The second argument of node() is the parent's index, so a parent has to stand earlier in the
    // list. The order gives Panel 0, Buttons 1, BtnResume 2, the nested Ok 3, the outer Ok 4,
    // OtherBtnQuit 5 and BtnQuit 6. The tests use these numbers directly, so inserting a node
    // shifts their expectations.
    Operations() {
        std::vector<NodeDef> nodes{node("Panel"), node("Buttons", 0),      node("BtnResume", 1), node("Ok", 1),
                                   node("Ok", 0), node("OtherBtnQuit", 0), node("BtnQuit", 0)};
        // Only node 6 gets a label and a widget here; the other nodes serve as the cases where
        // such a part is absent.
        nodes[6].label = label("Quit");
        nodes[6].widget = widget(100, 30);
        screen = make_screen(std::move(nodes));
        screen.dirty = false;
    }

    NguiScreen screen;
};

// Where several nodes match, the lowest index wins, which the two nodes named Ok make visible: 3
// is returned ahead of 4.
TEST_F(Operations, FindsByNamePathAndSuffix) {
    EXPECT_EQ(find_node(screen, "Ok"), 3u);
    EXPECT_EQ(find_node(screen, "ok"), std::nullopt);
    // The search includes the start node itself, here and for node 4 below.
    EXPECT_EQ(find_descendant(screen, 0, "Panel"), 0u);
    EXPECT_EQ(find_descendant(screen, 1, "Ok"), 3u);
    EXPECT_EQ(find_descendant(screen, 4, "Ok"), 4u);
    // BtnQuit exists, but outside the Buttons subtree, so the search must not fall back to the
    // whole screen.
    EXPECT_EQ(find_descendant(screen, 1, "BtnQuit"), std::nullopt);
    EXPECT_EQ(node_path(screen, 0), "Panel");
    EXPECT_EQ(node_path(screen, 2), "Panel/Buttons/BtnResume");
    // Suffixes match text, not whole names: the lower index wins.
    EXPECT_EQ(find_by_path_suffix(screen, "BtnQuit"), 5u);
    // Node 5 has the path "Panel/OtherBtnQuit", which does not end in this text, so the longer
    // suffix gets past it to node 6.
    EXPECT_EQ(find_by_path_suffix(screen, "Panel/BtnQuit"), 6u);
    EXPECT_EQ(find_by_path_suffix(screen, "Buttons/Ok"), 3u);
    EXPECT_EQ(find_by_path_suffix(screen, ""), 0u);
    EXPECT_EQ(find_by_path_suffix(screen, "ttons/Ok"), 3u);
    EXPECT_EQ(find_by_path_suffix(screen, "/Ok"), 3u);
    EXPECT_EQ(find_by_path_suffix(screen, "Panel/Buttons/BtnResume"), 2u);
    // Paths start with the root's name and no slash, so a full path with a slash in front matches
    // nothing.
    EXPECT_EQ(find_by_path_suffix(screen, "/Panel/Buttons/BtnResume"), std::nullopt);
    EXPECT_EQ(find_by_path_suffix(screen, "Buttons/BtnQuit"), std::nullopt);
    EXPECT_EQ(find_by_path_suffix(screen, "Nothing"), std::nullopt);
    // A subtree lists its own root first, then the nodes below it; a leaf yields just itself.
    EXPECT_EQ(subtree(screen, 1), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(subtree(screen, 6), (std::vector<uint64_t>{6}));
}

// A node is active when its own state and that of its ancestors are. For a single node the
// override in screen.active decides if there is one, otherwise the flag in the node does.
TEST_F(Operations, ActiveOverridesComeBeforeTheFileAndParentsHideChildren) {
    EXPECT_TRUE(is_active(screen, 2));
    screen.nodes[2].active = false;
    EXPECT_FALSE(is_active(screen, 2));
    set_active(screen, 2, true);
    EXPECT_TRUE(is_active(screen, 2));
    // Node 2 still has its override of true from above, yet hiding its parent hides it. Node 0
    // stays active, as hiding does not spread upwards.
    set_active(screen, 1, false);
    EXPECT_FALSE(is_active(screen, 2));
    EXPECT_FALSE(is_active(screen, 1));
    EXPECT_TRUE(is_active(screen, 0));
}

// A text override is read first, then the string stored under the label's key, then the one stored
// under the label's text, and at last the text itself.
TEST_F(Operations, LabelTextAndLocalisation) {
    EXPECT_EQ(label_text(screen, 6), "Quit");  // no localisation
    EXPECT_EQ(label_text(screen, 0), "");      // no label
    // No string matches the key yet, so the text "Quit" serves as the lookup name and gives
    // "Leave".
    screen.strings = {{"Quit", "Leave"}};
    EXPECT_EQ(label_text(screen, 6), "Leave");
    screen.nodes[6].label->key = "Key_9";
    screen.strings["Key_9"] = "Exit";
    // Both "Quit" and "Key_9" now have strings; the key takes precedence over the text.
    EXPECT_EQ(label_text(screen, 6), "Exit");
    // The empty key is a key like any other.
    screen.nodes[6].label->key = "";
    screen.strings[""] = "Blank";
    EXPECT_EQ(label_text(screen, 6), "Blank");
    // Node 0 has no label, yet the override is stored and read back.
    set_text(screen, 0, "Paused");
    EXPECT_EQ(label_text(screen, 0), "Paused");
    set_text(screen, 6, "Now");
    EXPECT_EQ(label_text(screen, 6), "Now");
    EXPECT_EQ(localize(screen, "Key_9"), "Exit");
    // A missing key comes back unchanged, so an untranslated name stays visible.
    EXPECT_EQ(localize(screen, "Key_10"), "Key_10");
}

// The steps share one screen and build on each other: "same text" is only clean because the step
// before it stored "A". Reordering or removing a step can change what later ones expect.
TEST_F(Operations, ChangesMarkTheScreenDirtyOnlyWhenTheyChangeSomething) {
    struct Step {
        const char* what;
        std::function<void(NguiScreen&)> change;
        // The value screen.dirty must have after the change, given that it was false before.
        bool dirty;
    };
    const Step steps[] = {
        {"new text", [](NguiScreen& s) { set_text(s, 6, "A"); }, true},
        {"same text", [](NguiScreen& s) { set_text(s, 6, "A"); }, false},
        {"same owned text", [](NguiScreen& s) { set_text_owned(s, 6, std::string("A")); }, false},
        {"other owned text", [](NguiScreen& s) { set_text_owned(s, 6, std::string("B")); }, true},
        {"first active entry, same as the file", [](NguiScreen& s) { set_active(s, 2, true); }, true},
        {"same active entry", [](NguiScreen& s) { set_active(s, 2, true); }, false},
        {"other active entry", [](NguiScreen& s) { set_active(s, 2, false); }, true},
        {"position", [](NguiScreen& s) { set_position(s, 2, 1, 2); }, true},
        {"same position", [](NguiScreen& s) { set_position(s, 2, 1, 2); }, true},
        {"size", [](NguiScreen& s) { set_size(s, 6, 10, 20); }, true},
        {"image", [](NguiScreen& s) { set_image(s, 6, ImageHandle{}); }, true},
        {"fill", [](NguiScreen& s) { set_fill_amount(s, 6, 1.5f); }, true},
        {"same fill", [](NguiScreen& s) { set_fill_amount(s, 6, 1.5f); }, false},
        {"slider value without a slider", [](NguiScreen& s) { set_slider_value(s, 6, 0.5f); }, false},
        {"colour without a widget",
         [](NguiScreen& s) {
             set_node_color(s, 0, {1, 0, 0, 1});
         },
         false},
        {"same colour",
         [](NguiScreen& s) {
             // This counts as no change only while the widget made in the fixture starts out
             // enabled and white.
             set_node_color(s, 6, {1, 1, 1, 1});
         },
         false},
        {"other colour",
         [](NguiScreen& s) {
             set_node_color(s, 6, {1, 0, 0, 1});
         },
         true},
        {"sprite name without a sprite", [](NguiScreen& s) { set_sprite_name(s, 6, "x"); }, false},
    };
    for (const Step& step : steps) {
        // Without this reset a step that changes nothing would inherit true from the one before.
        screen.dirty = false;
        step.change(screen);
        EXPECT_EQ(screen.dirty, step.dirty) << step.what;
    }
    EXPECT_EQ(screen.text.at(6), "B");
    EXPECT_FALSE(screen.active.at(2));
    EXPECT_EQ(screen.positions.at(2), glm::vec2(1, 2));
    EXPECT_EQ(screen.sizes.at(6), glm::vec2(10, 20));
    EXPECT_EQ(screen.fills.at(6), 1.5f);  // stored as given
    // The value was stored although node 6 has no slider; only the dirty mark was left out.
    EXPECT_EQ(screen.sliders.at(6), 0.5f);
    // Node 0 is not in the set, since colouring a node without a widget records nothing.
    EXPECT_EQ(screen.color_dirty, (std::unordered_set<uint64_t>{6}));
}

// Setting a colour also enables the widget, so on a disabled one even its present colour is a
// change. The second, identical call finds it enabled and does nothing.
TEST_F(Operations, SetColourShowsADisabledWidgetOnce) {
    screen.nodes[6].widget->enabled = false;
    set_node_color(screen, 6, {1, 1, 1, 1});
    EXPECT_TRUE(screen.dirty);
    EXPECT_TRUE(screen.nodes[6].widget->enabled);
    EXPECT_TRUE(screen.color_dirty.contains(6));
    screen.dirty = false;
    screen.color_dirty.clear();
    set_node_color(screen, 6, {1, 1, 1, 1});
    EXPECT_FALSE(screen.dirty);
    EXPECT_TRUE(screen.color_dirty.empty());
}

// The new name is written into the node itself rather than into an override map, and the index
// goes into sprite_dirty. Setting the present name does neither.
TEST_F(Operations, SetSpriteNameRenamesAndMarksTheNode) {
    screen.nodes[6].sprite = SpriteDef{};
    screen.nodes[6].sprite->name = "Btn";
    set_sprite_name(screen, 6, "Btn");
    EXPECT_FALSE(screen.dirty);
    set_sprite_name(screen, 6, "BtnPressed");
    EXPECT_TRUE(screen.dirty);
    EXPECT_EQ(screen.nodes[6].sprite->name, "BtnPressed");
    EXPECT_EQ(screen.sprite_dirty, (std::unordered_set<uint64_t>{6}));
}

// The value is clamped to 0..1 before it is stored. The thumb's x is then (value - pivot fraction)
// * width, where the fraction is 0 at the left edge, 0.5 in the centre and 1 at the right. With a
// centre pivot and width 200, 0.25 gives (0.25 - 0.5) * 200 = -50.
TEST_F(Operations, SliderValuesAreClampedAndMoveTheThumbFromThePivot) {
    screen.nodes[1].widget = widget(200, 20, 4);
    screen.nodes[1].slider = SliderDef{0.5f, 2};
    // The x of 7 is replaced by the slider, while the y of 12 must survive in the thumb's new
    // position.
    screen.nodes[2].pos = {7, 12, 0};
    const std::tuple<float, float, glm::vec2> cases[] = {
        {1.7f, 1.0f, {100, 12}}, {-3.0f, 0.0f, {-100, 12}}, {0.25f, 0.25f, {-50, 12}}};
    for (const auto& [value, stored, thumb] : cases) {
        screen.dirty = false;
        set_slider_value(screen, 1, value);
        EXPECT_EQ(screen.sliders.at(1), stored) << value;
        EXPECT_EQ(screen.positions.at(2), thumb) << value;
        EXPECT_TRUE(screen.dirty);
    }
    screen.nodes[1].widget->pivot = 6;  // bottom left
    // Measured from the left edge the fraction is 0, so the thumb lands at 0.5 * 200 = 100.
    set_slider_value(screen, 1, 0.5f);
    EXPECT_EQ(screen.positions.at(2), glm::vec2(100, 12));
    // The file's width counts, not a size override.
    screen.nodes[1].widget->pivot = 2;  // top right
    set_size(screen, 1, 50, 20);
    set_slider_value(screen, 1, 1.0f);
    EXPECT_EQ(screen.positions.at(2), glm::vec2(0, 12));
}

// The handle is found through the node's png name in screen.textures. It is absent before the
// picture is entered there, for node 4, whose texture names no picture, and for node 0, which has
// no texture.
TEST_F(Operations, TextureHandleIsASecondHandleToTheLoadedImage) {
    engine::asset::Assets<engine::asset::Image> images;
    const ImageHandle image = images.add(engine::asset::Image{});
    screen.nodes[5].texture = TextureDef{};
    screen.nodes[5].texture->png = "bg.png";
    screen.nodes[4].texture = TextureDef{};
    EXPECT_EQ(texture_handle(screen, 5), std::nullopt);
    screen.textures.emplace("bg.png", image);
    EXPECT_EQ(texture_handle(screen, 5), image);
    EXPECT_EQ(texture_handle(screen, 4), std::nullopt);
    EXPECT_EQ(texture_handle(screen, 0), std::nullopt);
}

TEST_F(Operations, NodesOutsideTheListReadAsNothingAndIgnoreChanges) {
    // 7 is the first index past the seven nodes. 1 << 40 would become 0, a valid index, if it were
    // cut to 32 bits anywhere on the way.
    for (const uint64_t outside : {uint64_t{7}, uint64_t{1} << 40}) {
        EXPECT_EQ(find_descendant(screen, outside, "Ok"), std::nullopt);
        EXPECT_TRUE(subtree(screen, outside).empty());
        EXPECT_EQ(node_path(screen, outside), "");
        EXPECT_FALSE(is_active(screen, outside));
        EXPECT_EQ(label_text(screen, outside), "");
        EXPECT_EQ(texture_handle(screen, outside), std::nullopt);
        EXPECT_EQ(clone_subtree(screen, outside), std::nullopt);
        set_text(screen, outside, "x");
        set_text_owned(screen, outside, "x");
        set_active(screen, outside, false);
        set_position(screen, outside, 1, 1);
        set_size(screen, outside, 1, 1);
        set_image(screen, outside, ImageHandle{});
        set_fill_amount(screen, outside, 1);
        set_slider_value(screen, outside, 1);
        set_node_color(screen, outside, {0, 0, 0, 1});
        set_sprite_name(screen, outside, "x");
    }
    EXPECT_FALSE(screen.dirty);
    // A stray override under 7 would later take hold of the first cloned node, because clones are
    // appended at the next free index.
    EXPECT_TRUE(screen.text.empty() && screen.active.empty() && screen.positions.empty() && screen.sizes.empty() &&
                screen.images.empty() && screen.fills.empty() && screen.sliders.empty());
    EXPECT_EQ(screen.nodes.size(), 7u);
}

// List
//   Row               <- cloned
//     Name            anchored left to Icon, right to Header (outside)
//     Icon            anchored top to Name; button tweening Name; press moving Name and Header
//   Header
class Cloning : public ::testing::Test {
protected:
    // Indices are List 0, Row 1, Name 2, Icon 3 and Header 4. Cloning Row takes 1 to 3, so links
    // to 2 or 3 point inside the copied part and links to 4 point outside it.
    Cloning() {
        std::vector<NodeDef> nodes{node("List"), node("Row", 0), node("Name", 1), node("Icon", 1), node("Header", 0)};
        nodes[2].widget = widget(50, 10);
        nodes[2].widget->anchors = {
            {"left", AnchorDef{3, 1, 2}}, {"right", AnchorDef{4, 0, -2}}, {"bottom", AnchorDef{std::nullopt, 0, 0}}};
        nodes[3].widget = widget(10, 10);
        nodes[3].widget->anchors = {{"top", AnchorDef{2, 1, 0}}};
        nodes[3].button = ButtonDef{};
        nodes[3].button->tween = 2;
        nodes[3].press = PressDef{{MoverDef{2, {0, 0}, {0, -1}}, MoverDef{4, {0, 0}, {0, -1}}}, {2}, {4, 3}};
        nodes[1].slider = SliderDef{0.0f, 3};
        screen = make_screen(std::move(nodes));
        // These overrides sit on nodes of the Row subtree, so a test can tell which kinds a clone
        // takes along.
        screen.active = {{3, false}};
        screen.text = {{2, "Ann"}};
        screen.positions = {{2, glm::vec2(1, 1)}};
        screen.sliders = {{1, 0.5f}};
        screen.fills = {{3, 0.5f}};
        screen.color_dirty = {2};
        screen.dirty = false;
    }

    NguiScreen screen;
};

// Copies are appended in source order, so 1, 2 and 3 become 5, 6 and 7. A link to a copied node is
// moved to its copy, and a link to 4 is kept.
TEST_F(Cloning, CopiesTheSubtreeBesideTheSourceWithIndicesInsideTheCopy) {
    const std::optional<uint64_t> row = clone_subtree(screen, 1);
    ASSERT_EQ(row, 5u);
    ASSERT_EQ(screen.nodes.size(), 8u);
    EXPECT_TRUE(screen.dirty);
    // Bind these references only after the clone, which grows the list they point into.
    const NodeDef& copy_row = screen.nodes[5];
    const NodeDef& copy_name = screen.nodes[6];
    const NodeDef& copy_icon = screen.nodes[7];
    EXPECT_EQ(copy_row.name, "Row");
    EXPECT_EQ(copy_row.parent, 0u);
    EXPECT_EQ(copy_row.slider->thumb, 7u);
    EXPECT_EQ(copy_name.parent, 5u);
    EXPECT_EQ(copy_icon.parent, 5u);
    EXPECT_EQ(copy_name.widget->anchors.at("left").target, 7u);
    EXPECT_EQ(copy_name.widget->anchors.at("right").target, 4u);  // outside the subtree: kept
    EXPECT_FALSE(copy_name.widget->anchors.at("bottom").target);
    EXPECT_EQ(copy_icon.widget->anchors.at("top").target, 6u);
    // Button and press feedback of a copied row acts on the copy, not on the source row.
    EXPECT_EQ(copy_icon.button->tween, 6u);
    EXPECT_EQ(copy_icon.press->move[0].target, 6u);
    EXPECT_EQ(copy_icon.press->move[1].target, 4u);
    EXPECT_EQ(copy_icon.press->on_press, (std::vector<uint64_t>{6}));
    EXPECT_EQ(copy_icon.press->on_release, (std::vector<uint64_t>{4, 7}));
    // The source is untouched.
    EXPECT_EQ(screen.nodes[3].button->tween, 2u);
    EXPECT_EQ(screen.nodes[2].widget->anchors.at("left").target, 3u);
    // Names are copied, so a lookup from the copy finds the copy's nodes.
    EXPECT_EQ(find_descendant(screen, *row, "Icon"), 7u);
    EXPECT_EQ(node_path(screen, 6), "List/Row/Name");
    EXPECT_EQ(subtree(screen, 0), (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    // visuals and hits run parallel to nodes and have to grow with them; the copy's slot starts
    // without an entity.
    EXPECT_EQ(screen.visuals.size(), 8u);
    EXPECT_EQ(screen.hits.size(), 8u);
    EXPECT_TRUE(screen.visuals[7].is_none());
}

// The hidden state of Icon reappears under 7, while the other maps keep their single source entry.
// A copied row thus starts without the source's text, position, slider value and fill.
TEST_F(Cloning, OnlyVisibilityOverridesCarryOver) {
    clone_subtree(screen, 1);
    EXPECT_EQ(screen.active, (std::unordered_map<uint64_t, bool>{{3, false}, {7, false}}));
    EXPECT_FALSE(is_active(screen, 7));
    EXPECT_EQ(screen.text.size(), 1u);
    EXPECT_EQ(screen.positions.size(), 1u);
    EXPECT_EQ(screen.sliders.size(), 1u);
    EXPECT_EQ(screen.fills.size(), 1u);
    EXPECT_EQ(screen.color_dirty.size(), 1u);
    EXPECT_EQ(label_text(screen, 6), "");
}

TEST_F(Cloning, CopiesOfCopiesAndLaterChildrenStayInTheSubtree) {
    const uint64_t first = *clone_subtree(screen, 1);
    const uint64_t second = *clone_subtree(screen, first);
    EXPECT_EQ(second, 8u);
    EXPECT_EQ(screen.nodes[second].parent, 0u);
    // The first copy occupies 5 to 7 and the second 8 to 10. The Icon at 10 must point to the Name
    // at 9, so links are moved relative to the copy that was cloned, not to the original row.
    EXPECT_EQ(screen.nodes[second + 2].widget->anchors.at("top").target, second + 1);
    // A copy of a row's child lands under the row, after the row's other rows.
    const uint64_t extra = *clone_subtree(screen, 2);
    EXPECT_EQ(screen.nodes[extra].parent, 1u);
    // The new child has index 11, and the nodes 5 to 10 between belong to other rows. A subtree is
    // therefore not always one unbroken range of indices.
    EXPECT_EQ(subtree(screen, 1), (std::vector<uint64_t>{1, 2, 3, extra}));
    EXPECT_EQ(find_node(screen, "Row"), 1u);
}

}  // namespace
}  // namespace brickfire::ngui
