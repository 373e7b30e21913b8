// UI costs on the main thread: relayout of a large tree after one style change, and a frame's
// layout plus draw-list extraction for thousands of image quads and glyphs.
#include <benchmark/benchmark.h>

#include "engine/app/app.hpp"
#include "engine/asset/assets.hpp"
#include "engine/ui/draw_list.hpp"
#include "engine/ui/image_node.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/text_pipeline.hpp"
#include "engine/ui/ui_plugin.hpp"
#include "engine/window/window.hpp"

namespace {

using namespace engine;
using namespace engine::ui;

// Measures layout after a single edit, a steady application frame, and direct layout with
// extraction. The first works on a flex grid; the other two share spawn_hud, which fills a world
// with absolutely placed images and text. Where the steps are called directly, compute_layout runs
// before build_stack, and extract_ui comes last to gather the quads. Worlds are filled before the
// timed loops.
constexpr glm::vec2 kWindow{1920.0f, 1080.0f};

// A root with `rows` wrapped flex rows of `per_row` fixed-size children (rows * per_row + rows + 1 nodes).
std::vector<ecs::Entity> grid(ecs::World& world, int rows, int per_row) {
    // Filled row by row, so child i of row r is at r * per_row + i; the rows and the root are left
    // out.
    std::vector<ecs::Entity> leaves;
    Node root_style;
    root_style.width = Val::percent(100);
    root_style.height = Val::percent(100);
    root_style.flex_direction = FlexDirection::Column;
    root_style.row_gap = Val::px(2);
    const ecs::Entity root = world.spawn(root_style);
    for (int r = 0; r < rows; ++r) {
        Node row;
        // With 49 children a row needs 49 * 14 for widths and margins, 48 for gaps and 4 for
        // padding: 738 pixels, which fits the 1920 window on one line despite Wrap.
        row.flex_wrap = FlexWrap::Wrap;
        row.column_gap = Val::px(1);
        row.padding = UiRect::all(Val::px(2));
        row.justify_content = JustifyContent::SpaceBetween;
        const ecs::Entity row_entity = world.spawn(row);
        world.add_child(root, row_entity);
        for (int i = 0; i < per_row; ++i) {
            Node leaf;
            leaf.width = Val::px(12);
            leaf.height = Val::percent(10);
            leaf.margin = UiRect::all(Val::px(1));
            const ecs::Entity e = world.spawn(leaf);
            world.add_child(row_entity, e);
            leaves.push_back(e);
        }
    }
    return leaves;
}

void BM_LayoutAfterOneStyleChange(benchmark::State& state) {
    ecs::World world;
    const std::vector<ecs::Entity> leaves = grid(world, 40, 49);  // 2,001 nodes
    // Lays out the whole new tree untimed, so the loop starts from a finished layout.
    compute_layout(world, kWindow, 1.0f);
    build_stack(world);
    float width = 12.0f;
    for (auto _ : state) {
        // Alternating two widths makes each iteration a real change; the exact comparison works
        // because width only ever holds one of these two literals.
        width = width == 12.0f ? 14.0f : 12.0f;
        // Index 980 of 1,960 is the first child of row 20, since 980 / 49 = 20.
        world.get_mut<Node>(leaves[leaves.size() / 2])->width = Val::px(width);
        compute_layout(world, kWindow, 1.0f);
        build_stack(world);
    }
    state.counters["nodes"] = static_cast<double>(world.entity_count());
}
BENCHMARK(BM_LayoutAfterOneStyleChange)->Unit(benchmark::kMicrosecond);

// 5,000 image nodes and 100 text nodes of 20 glyphs (each with a shadow).
void spawn_hud(ecs::World& world, asset::Assets<asset::Image>& images, TextPipeline& text) {
    asset::Image picture;
    picture.width = picture.height = 4;
    // 4 x 4 pixels at 4 bytes each make 64 bytes.
    picture.bytes.assign(64, 255);
    const asset::Handle<asset::Image> handle = images.add(std::move(picture));
    for (int i = 0; i < 5000; ++i) {
        Node n;
        n.position_type = PositionType::Absolute;
        // The 100 columns and 50 rows neither overlap nor leave the window: the last image ends at
        // 99 * 19 + 16 = 1897 across and 49 * 21 + 16 = 1045 down.
        n.left = Val::px(float(i % 100) * 19.0f);
        n.top = Val::px(float(i / 100) * 21.0f);
        n.width = Val::px(16);
        n.height = Val::px(16);
        world.spawn(n, ImageNode{handle, glm::vec4(1.0f, 1.0f, 1.0f, 0.8f)});
    }
    // Laid out once and copied into all 100 nodes, which keeps this call out of the timed loops.
    // Callers must first check that default_font() is not null, as it is dereferenced here.
    auto laid = text.layout(*text.default_font(), 0, "Score:12345|Lives:99", 18.0f, Justify::Left, images);
    for (int i = 0; i < 100; ++i) {
        Node n;
        n.position_type = PositionType::Absolute;
        n.left = Val::px(float(i % 10) * 190.0f);
        n.top = Val::px(float(i / 10) * 100.0f);
        world.spawn(n, ContentSize{laid->size}, *laid, TextShadow{});
    }
}

// A steady frame: the UI systems of the app (layout skipped, nothing changed) and extraction.
void BM_FrameWithImagesAndGlyphs(benchmark::State& state) {
    app::App app;
    app.add_plugin("engine::ui", ui_plugin);
    window::Window window;
    window.physical_size = {1920, 1080};
    app.world().spawn(std::move(window), window::PrimaryWindow{});
    TextPipeline text;
    if (text.default_font() == nullptr) {
        state.SkipWithError("default font not installed");
        return;
    }
    spawn_hud(app.world(), app.world().res_mut<asset::Assets<asset::Image>>(), text);
    // Takes the first update, with every node still new, out of the timing.
    app.update_with_delta(1.0 / 60.0);
    UiDrawList list;
    for (auto _ : state) {
        app.update_with_delta(1.0 / 60.0);
        extract_ui(app.world(), list);
        benchmark::DoNotOptimize(list.quads.data());
    }
    state.counters["quads"] = static_cast<double>(list.quads.size());
    // Taking off one quad for each of the 5,000 image nodes leaves those of the text and its
    // shadows.
    state.counters["glyph_quads"] = static_cast<double>(list.quads.size() - 5000);
}
BENCHMARK(BM_FrameWithImagesAndGlyphs)->Unit(benchmark::kMicrosecond);

// The same nodes laid out from scratch every frame (every node changed).
void BM_FullRelayoutAndExtraction(benchmark::State& state) {
    ecs::World world;
    // No plugin sets up this world, so the image store that spawn_hud needs is inserted by hand.
    auto& images = world.insert_resource(asset::Assets<asset::Image>{});
    TextPipeline text;
    if (text.default_font() == nullptr) {
        state.SkipWithError("default font not installed");
        return;
    }
    spawn_hud(world, images, text);
    UiDrawList list;
    for (auto _ : state) {
        compute_layout(world, kWindow, 1.0f);
        build_stack(world);
        extract_ui(world, list);
        benchmark::DoNotOptimize(list.quads.data());
    }
}
BENCHMARK(BM_FullRelayoutAndExtraction)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
