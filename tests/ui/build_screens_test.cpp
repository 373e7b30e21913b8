/*
 * Builds one in-memory screen of twelve nodes beside a primary window and checks which entities it
 * turns into, where they lie and when they are replaced. Each test edits the screen record or the
 * window, runs frames through the app, and finds the resulting entities through the record's
 * `visuals` and `hits`, which are indexed by node. Tests run two frames before they look at
 * positions: the first creates the entities and leaves the screen dirty, the second lays them out.
 * After that, one frame is enough for a change to show.
 */
#include "src/ui/build_screens.hpp"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/app/app.hpp"
#include "engine/app/labels.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/visibility.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/interaction.hpp"
#include "engine/ui/node.hpp"
#include "engine/window/window.hpp"
#include "src/ui/ngui.hpp"
#include "src/ui/ui_images.hpp"
#include "tests/ui/screen_kit.hpp"

namespace brickfire::ngui {
namespace {

using engine::ecs::Entity;
using engine::math::Visibility;
using engine::ui::Rect;

using testing::node;
using testing::widget;

SpriteDef sprite(std::string name, int32_t type = 0) {
    SpriteDef def;
    def.atlas = "Atlas";
    def.name = std::move(name);
    def.type = type;
    return def;
}

// 0 root panel (depth 2), 1 sprite 100 x 50 at (-200, 100), 2 label, 3 transparent widget,
// 4 button with widget, 5 button without widget over 6 and 7, 8 slider with thumb 9 (a button),
// 10 sprite whose record is too short, 11 sprite of an unknown atlas.
std::vector<NodeDef> screen_nodes() {
    // A node's index is its place in this list, and the second argument is the parent's index. The
    // tests, the slider's thumb and the parents all use these numbers, so a node inserted in the
    // middle shifts them all.
    std::vector<NodeDef> nodes = {node("Root", std::nullopt),
                                  node("Logo", 0, {-200, 100}),
                                  node("Title", 0),
                                  node("Clear", 0),
                                  node("Ok", 0, {0, -100}),
                                  node("Group", 0, {300, 0}),
                                  node("A", 5, {0, 0}),
                                  node("B", 5, {0, 40}),
                                  node("Volume", 0, {0, -200}),
                                  node("Thumb", 8),
                                  node("Short", 0),
                                  node("Lost", 0)};
    // The height of 768 equals the test window's, so one screen unit is one pixel at 1366 x 768.
    // At 2732 x 1536 the same unit is two pixels.
    nodes[0].root = RootDef{768.0f};
    nodes[0].panel = PanelDef{1.0f, 2, 0, {}};
    // The last argument is the widget's depth. Under the panel of depth 2 it gives a z index of
    // 2005, that is 2 * 1000 + 5.
    nodes[1].widget = widget(100, 50, 4, 5);
    nodes[1].sprite = sprite("Logo");
    nodes[2].widget = widget(200, 30);
    nodes[2].label = LabelDef{};
    nodes[2].label->text = "ok";
    nodes[2].label->size = 10.0f;
    nodes[3].widget = widget(10, 10);
    // Zero alpha keeps the sprite from being drawn, but the button on the same node must still get
    // a hit area.
    nodes[3].widget->color[3] = 0.0f;
    nodes[3].sprite = sprite("Logo");
    nodes[3].button = ButtonDef{};
    nodes[4].widget = widget(120, 40, 4, 3);
    nodes[4].button = ButtonDef{};
    // This node has no widget of its own, so its hit area has to come from its children A and B.
    nodes[5].button = ButtonDef{};
    nodes[6].widget = widget(20, 20);
    nodes[7].widget = widget(20, 20);
    nodes[8].widget = widget(200, 20);
    // The 9 is the thumb's node index. The thumb is a button with a widget, yet it is expected to
    // get no hit area, because the slider's covers it.
    nodes[8].slider = SliderDef{0.5f, 9};
    nodes[9].widget = widget(10, 10);
    nodes[9].button = ButtonDef{};
    nodes[10].widget = widget(10, 10);
    nodes[10].sprite = sprite("Short");
    nodes[11].widget = widget(10, 10);
    nodes[11].sprite = sprite("Logo");
    // The screen record holds an atlas named "Atlas" and no other, so this lookup finds nothing
    // even though the sprite name exists there.
    nodes[11].sprite->atlas = "Elsewhere";
    return nodes;
}

class ScreenBuilding : public ::testing::Test {
protected:
    ScreenBuilding() {
        app.add_message<engine::window::WindowResized>();
        app.add_systems<engine::app::Update>(BKFR_SYSTEM(build_ngui_screens));
        engine::window::Window window;
        window.physical_size = {1366, 768};
        window_entity = app.world().spawn(std::move(window), engine::window::PrimaryWindow{});
        NguiScreen record = make_screen(screen_nodes());
        AtlasDef atlas;
        atlas.png = "atlas.png";
        // A record is x, y, width and height in atlas pixels. "Short" has three numbers, so it
        // cannot describe a rectangle and must produce no visual.
        atlas.sprites = {{"Logo", {0, 0, 31, 20}}, {"Short", {0, 0, 4}}};
        // The four extra numbers are borders of 10 on each side. They cut the 30 x 30 picture into
        // a grid of nine 10 x 10 cells.
        atlas.sprites.emplace("Frame", std::vector<float>{0, 0, 30, 30, 10, 10, 10, 10});
        record.atlases.emplace("Atlas", AtlasEntry{atlas, {}});
        FontDef font;
        font.png = "font.png";
        font.size = 10.0f;
        font.page = Vec2{64.0f, 64.0f};
        // The font has just the two capitals. The label's text "ok" therefore draws through the
        // fallback from lower to upper case, and a space has no glyph at all.
        for (const uint32_t c : {uint32_t('O'), uint32_t('K')}) {
            font.glyphs.by_code_point[c] = Glyph{0, 0, 6, 8, 0, 0, 7};
        }
        record.fonts.push_back(FontEntry{"Small", font, {}});
        root = app.world().spawn(std::move(record));
    }

    // Dereferences without a check, so `root` must still carry its record. The helpers below index
    // its lists by node number in the same way.
    NguiScreen& screen() { return *app.world().get_mut<NguiScreen>(root); }
    Entity visual(uint64_t node) { return app.world().get<NguiScreen>(root)->visuals[node]; }
    Entity hit(uint64_t node) { return app.world().get<NguiScreen>(root)->hits[node]; }

    engine::ui::Rect placed(Entity entity) {
        // Rebuilds the rectangle from the absolute offsets and the size, in window pixels with y
        // downwards. An entity without a node records a failure and yields an empty rectangle, so
        // the test goes on instead of dereferencing null.
        const engine::ui::Node* n = app.world().get<engine::ui::Node>(entity);
        EXPECT_NE(n, nullptr);
        if (n == nullptr) return {};
        EXPECT_EQ(n->position_type, engine::ui::PositionType::Absolute);
        return {{n->left.value, n->top.value}, {n->left.value + n->width.value, n->top.value + n->height.value}};
    }

    Visibility visibility(Entity entity) { return *app.world().get<Visibility>(entity); }

    engine::app::App app;
    Entity window_entity;
    Entity root;
};

void expect_rect(const engine::ui::Rect& rect, float left, float top, float right, float bottom) {
    // The tolerance absorbs float rounding in values such as 100 / 31, which have no exact
    // representation.
    EXPECT_NEAR(rect.min.x, left, 1e-3f);
    EXPECT_NEAR(rect.min.y, top, 1e-3f);
    EXPECT_NEAR(rect.max.x, right, 1e-3f);
    EXPECT_NEAR(rect.max.y, bottom, 1e-3f);
}

TEST_F(ScreenBuilding, VisualsAndHitAreasOfEveryKindOfNode) {
    app.update_with_delta(0.0);
    // New entities: the screen is built once more on the next frame to lay them out.
    EXPECT_TRUE(screen().dirty);
    app.update_with_delta(0.0);
    EXPECT_FALSE(app.world().get<NguiScreen>(root)->dirty);

    // The sprite: 100 x 50 at (-200, 100), less one atlas pixel's worth on the right (31 wide).
    const Entity logo = visual(1);
    ASSERT_NE(logo, Entity::none());
    // The widget's 100 units spread over 31 texels make one texel about 3.23 pixels wide, so the
    // right edge is expected at 533 - 3.23 = 529.77. The height of 20 texels is expected to fill
    // its 50 units.
    const float pixel = 100.0f / 31.0f;
    // Node positions count from the window's centre (683, 384) with y upwards, while rectangles
    // count downwards. Logo's centre is thus at (483, 284), and half its size on each side gives
    // the edges.
    expect_rect(placed(logo), 683 - 250, 384 - 125, 683 - 150 - pixel, 384 - 75);
    EXPECT_EQ(app.world().get<engine::ui::GlobalZIndex>(logo)->value, 2005);
    EXPECT_TRUE(app.world().has<Glyphs>(logo));
    EXPECT_EQ(app.world().get<engine::ecs::Name>(logo)->value, "Logo");
    const engine::ui::ImageNode* image = app.world().get<engine::ui::ImageNode>(logo);
    ASSERT_NE(image, nullptr);
    ASSERT_TRUE(image->rect.has_value());
    EXPECT_EQ(image->rect->max, glm::vec2(31, 20));
    // The label's entity has no picture; transparent, short-record and unknown sprites get none.
    ASSERT_NE(visual(2), Entity::none());
    EXPECT_FALSE(app.world().has<engine::ui::ImageNode>(visual(2)));
    EXPECT_EQ(visual(3), Entity::none());
    EXPECT_EQ(visual(10), Entity::none());
    EXPECT_EQ(visual(11), Entity::none());
    // Node 6 hangs below node 5 in the node list, yet its entity is a direct child of the
    // screen's. The node tree is flattened, so entity parents say nothing about node parents.
    for (const uint64_t i : {1, 2, 4, 6}) {
        EXPECT_EQ(app.world().get<engine::ecs::ChildOf>(visual(i))->parent, root) << i;
    }

    // Hit areas: a widget's own rectangle, the union of a group's widgets, a transparent button
    // still clickable, a slider but not its thumb.
    ASSERT_NE(hit(4), Entity::none());
    expect_rect(placed(hit(4)), 683 - 60, 384 + 100 - 20, 683 + 60, 384 + 100 + 20);
    // Higher than the 2005 of Logo in the same panel, so the hit area lies above that visual.
    EXPECT_EQ(app.world().get<engine::ui::GlobalZIndex>(hit(4))->value, 2900);
    EXPECT_EQ(app.world().get<Hit>(hit(4))->node, 4u);
    EXPECT_EQ(app.world().get<Hit>(hit(4))->screen, root);
    ASSERT_NE(hit(5), Entity::none());
    // A covers y 374 to 394 and B, 40 units higher, 334 to 354. The union runs from 334 to 394 and
    // includes the gap between them.
    expect_rect(placed(hit(5)), 683 + 290, 384 - 50, 683 + 310, 384 + 10);
    EXPECT_NE(hit(3), Entity::none());
    EXPECT_NE(hit(8), Entity::none());
    EXPECT_EQ(hit(9), Entity::none());
    EXPECT_EQ(hit(1), Entity::none());
}

TEST_F(ScreenBuilding, HidingAndShowingKeepsTheEntities) {
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    const Entity a = visual(6);
    const Entity group_hit = hit(5);
    // Both children have to go, because the group's hit area stays as long as one of them is
    // active.
    set_active(screen(), 6, false);
    set_active(screen(), 7, false);
    app.update_with_delta(0.0);
    EXPECT_EQ(visibility(a), Visibility::Hidden);
    EXPECT_EQ(visibility(group_hit), Visibility::Hidden);  // no active widget below it

    set_active(screen(), 6, true);
    set_active(screen(), 7, true);
    app.update_with_delta(0.0);
    // The same entity ids must come back: hiding changes visibility and does not despawn.
    EXPECT_EQ(visual(6), a);
    EXPECT_EQ(hit(5), group_hit);
    EXPECT_EQ(visibility(a), Visibility::Inherited);
    EXPECT_EQ(visibility(group_hit), Visibility::Inherited);

    // The parent of everything hidden: visuals and hit areas hide, and stay.
    set_active(screen(), 0, false);
    app.update_with_delta(0.0);
    EXPECT_EQ(visibility(visual(1)), Visibility::Hidden);
    EXPECT_EQ(visibility(hit(4)), Visibility::Hidden);
}

TEST_F(ScreenBuilding, ResizesRebuildAndAMinimisedWindowWaits) {
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    const Entity ok = hit(4);

    // Twice the height gives a scale of 2. The button's centre moves from 100 to 200 pixels below
    // the middle, and its 120 x 40 become 240 x 80.
    app.world().get_mut<engine::window::Window>(window_entity)->physical_size = {2732, 1536};
    app.update_with_delta(0.0);
    expect_rect(placed(ok), 1366 - 120, 768 + 200 - 40, 1366 + 120, 768 + 200 + 40);

    app.world().get_mut<engine::window::Window>(window_entity)->physical_size = {0, 0};
    set_text(screen(), 2, "Changed");
    app.update_with_delta(0.0);
    // The screen stays dirty, so the text set while the window had no size is not lost and is
    // built once there is a size again. `built_size` keeps the last size really built.
    EXPECT_TRUE(app.world().get<NguiScreen>(root)->dirty);
    EXPECT_EQ(app.world().get<NguiScreen>(root)->built_size, glm::vec2(2732, 1536));
}

TEST_F(ScreenBuilding, ASpriteRenamedGetsANewVisual) {
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    const Entity before = visual(1);
    set_sprite_name(screen(), 1, "Short");  // a record too short to draw
    app.update_with_delta(0.0);
    // A sprite that can no longer be drawn loses its entity altogether, unlike a hidden node,
    // which keeps it.
    EXPECT_FALSE(app.world().alive(before));
    EXPECT_EQ(visual(1), Entity::none());
    set_sprite_name(screen(), 1, "Logo");
    app.update_with_delta(0.0);
    EXPECT_NE(visual(1), Entity::none());
}

size_t child_count(engine::app::App& app, Entity entity) {
    // An entity without children may have no such component, which counts as zero.
    const auto* children = app.world().get<engine::ecs::Children>(entity);
    return children != nullptr ? children->entities.size() : 0;
}

TEST_F(ScreenBuilding, LabelsCarryOneGlyphQuadPerDrawnCharacter) {
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    const Entity title = visual(2);
    ASSERT_EQ(child_count(app, title), 2u);
    const Entity first = app.world().get<engine::ecs::Children>(title)->entities[0];
    const auto* material = app.world().get<engine::ui::MaterialNode>(first);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->shader, glyph_shader);

    // An unchanged label keeps its quads; a new text builds new ones.
    screen().dirty = true;
    app.update_with_delta(0.0);
    EXPECT_EQ(app.world().get<engine::ecs::Children>(title)->entities[0], first);
    set_text(screen(), 2, "OK OK");
    app.update_with_delta(0.0);
    EXPECT_FALSE(app.world().alive(first));
    EXPECT_EQ(child_count(app, title), 4u);  // the space has no glyph

    // A new colour reaches the quads at once.
    set_node_color(screen(), 2, Rgba{1, 0, 0, 1});
    app.update_with_delta(0.0);
    // The quad is looked up again: `first` died with the old text, and the test does not assume
    // that a recoloured quad keeps its entity.
    const Entity recoloured = app.world().get<engine::ecs::Children>(title)->entities[0];
    // Copies the first eight floats of the material's uniform, where the colour starts at index 4,
    // after the glyph's rectangle.
    float uniform[8];
    std::memcpy(uniform, app.world().get<engine::ui::MaterialNode>(recoloured)->uniform.data(), sizeof(uniform));
    EXPECT_EQ(uniform[5], 0.0f);  // green
    EXPECT_EQ(uniform[4], 1.0f);  // red
}

TEST_F(ScreenBuilding, PicturesSetAtRunTimeReplaceSpritesWhole) {
    // This store is never put into the world. It only hands out two distinct handles, whose ids
    // are compared.
    engine::asset::Assets<engine::asset::Image> pictures;
    const ImageHandle first = pictures.add(engine::asset::Image{});
    const ImageHandle second = pictures.add(engine::asset::Image{});
    set_image(screen(), 1, first);
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    const engine::ui::ImageNode* shown = app.world().get<engine::ui::ImageNode>(visual(1));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->image.id(), first.id());
    // No rectangle means that the whole picture is shown. One left over from the atlas would cut
    // out 31 x 20 pixels.
    EXPECT_FALSE(shown->rect.has_value());
    set_image(screen(), 1, second);
    app.update_with_delta(0.0);
    EXPECT_EQ(app.world().get<engine::ui::ImageNode>(visual(1))->image.id(), second.id());
}

TEST_F(ScreenBuilding, BorderOnlySpritesDrawEightCellsAndRebuildThemOnResize) {
    // Edits the record directly, which works here because no frame has run yet and the first build
    // reads the new values.
    screen().nodes[10].sprite->name = "Frame";
    screen().nodes[10].sprite->type = 1;
    screen().nodes[10].widget->w = 60;
    screen().nodes[10].widget->h = 60;
    app.update_with_delta(0.0);
    app.update_with_delta(0.0);
    const Entity frame = visual(10);
    ASSERT_NE(frame, Entity::none());
    EXPECT_FALSE(app.world().has<engine::ui::ImageNode>(frame));
    // The nine cells without the centre one. They are children of the frame's entity, which has no
    // picture itself.
    ASSERT_EQ(child_count(app, frame), 8u);
    const Entity corner = app.world().get<engine::ecs::Children>(frame)->entities[0];
    EXPECT_EQ(app.world().get<engine::ui::ImageNode>(corner)->rect, (Rect{{0, 0}, {10, 10}}));
    app.world().get_mut<engine::window::Window>(window_entity)->physical_size = {2732, 1536};
    app.update_with_delta(0.0);
    // The cells are replaced on a resize while the frame's own entity stays, so a cell's id must
    // not be kept across frames.
    EXPECT_FALSE(app.world().alive(corner));
    EXPECT_EQ(child_count(app, frame), 8u);
}

}  // namespace
}  // namespace brickfire::ngui
