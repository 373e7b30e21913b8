// Exported screens as a scene sees them: loading the sample data's 1,500-node screen folder into
// its record and root entity (the JSON files read and parsed, the images requested and still
// loading), in a fresh application each time as a scene switch does; and the lookups and changes
// feature code makes on such a screen every frame.
#include <filesystem>
#include <optional>

#include <benchmark/benchmark.h>

#include "engine/app/app.hpp"
#include "engine/app/labels.hpp"
#include "engine/asset/asset_plugin.hpp"
#include "engine/base/fs.hpp"
#include "engine/ecs/commands.hpp"
#include "engine/window/window.hpp"
#include "src/core/json_value.hpp"
#include "src/ui/label_layout.hpp"
#include "src/ui/ngui.hpp"

namespace {

using namespace brickfire::ngui;

constexpr const char* kScreen = "bench_1500";

std::unique_ptr<engine::app::App> app_with_assets() {
    auto app = std::make_unique<engine::app::App>();
    app->add_plugin("engine::asset", engine::asset::asset_plugin({.root = BKFR_SAMPLE_DATA, .worker_count = 2}));
    return app;
}

engine::ecs::Entity load(engine::app::App& app) {
    engine::ecs::Commands commands(app.world());
    const std::optional<engine::ecs::Entity> root =
        load_screen(commands, app.world().res_mut<engine::asset::AssetServer>(), BKFR_SAMPLE_DATA, kScreen);
    commands.apply();
    if (!root) {
        std::abort();
    }
    return *root;
}

void BM_LoadScreen1500(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto app = app_with_assets();
        state.ResumeTiming();
        benchmark::DoNotOptimize(load(*app));
        state.PauseTiming();
        app.reset();  // the asset server joins its workers outside the timing
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadScreen1500)->Unit(benchmark::kMillisecond)->Iterations(40);

// The parts of a load: the node list's text parsed into JSON values, and read into node records.
std::string layout_text() {
    const auto text = engine::read_file(std::filesystem::path(BKFR_SAMPLE_DATA) / "ui" / kScreen / "ui.json");
    return text ? *text : std::string();
}

void BM_ParseLayoutJson(benchmark::State& state) {
    const std::string text = layout_text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(brickfire::json::parse(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ParseLayoutJson)->Unit(benchmark::kMillisecond);

void BM_ReadLayout(benchmark::State& state) {
    const std::string text = layout_text();
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_screen_layout(text));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_ReadLayout)->Unit(benchmark::kMillisecond);

// One loaded 1,500-node screen record.
const NguiScreen& loaded_screen() {
    static const NguiScreen screen = [] {
        auto app = app_with_assets();
        return *app->world().get<NguiScreen>(load(*app));
    }();
    return screen;
}

// Names looked up as feature code does: one near the front, the last node of the list, and a
// name that no node has (a scan of every node).
void BM_FindNode(benchmark::State& state) {
    const NguiScreen& screen = loaded_screen();
    const std::string names[] = {"Header", "Spacer", "NoSuchNode"};
    const std::string& name = names[state.range(0)];
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_node(screen, name));
    }
    state.SetLabel(name + " of " + std::to_string(screen.nodes.size()) + " nodes");
}
BENCHMARK(BM_FindNode)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_FindByPathSuffix(benchmark::State& state) {
    const NguiScreen& screen = loaded_screen();
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_by_path_suffix(screen, "Row/NoSuchLabel"));
    }
}
BENCHMARK(BM_FindByPathSuffix)->Unit(benchmark::kMicrosecond);

// A frame's changes to one row: its texts, a colour and its visibility.
void BM_ChangeARow(benchmark::State& state) {
    NguiScreen screen = loaded_screen();
    const uint64_t row = *find_node(screen, "Row");
    const uint64_t name = *find_descendant(screen, row, "Name");
    const uint64_t price = *find_descendant(screen, row, "Price");
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        set_text(screen, name, frame % 2 == 0 ? "Rocket" : "Laser");
        set_text(screen, price, frame % 2 == 0 ? "[00ff00]100[-]" : "[ff0000]250[-]");
        set_node_color(screen, row, Rgba{1.0f, frame % 2 == 0 ? 1.0f : 0.5f, 1.0f, 1.0f});
        set_active(screen, row, frame % 2 == 0);
        benchmark::DoNotOptimize(screen.dirty);
    }
}
BENCHMARK(BM_ChangeARow)->Unit(benchmark::kMicrosecond);

// Filling a list: a row copied beside itself, then the copy removed again by rebuilding from the
// loaded record every 64 copies (the list would otherwise grow without end).
void BM_CloneRow(benchmark::State& state) {
    NguiScreen screen = loaded_screen();
    const uint64_t row = *find_node(screen, "Row");
    int copies = 0;
    for (auto _ : state) {
        if (++copies == 64) {
            state.PauseTiming();
            screen = loaded_screen();
            copies = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(clone_subtree(screen, row));
    }
}
BENCHMARK(BM_CloneRow)->Unit(benchmark::kMicrosecond);

// A scene showing `count` copies of the 1,500-node screen in a 1366 x 768 window, with the
// runtime's frame in its Update schedule, after the frames that built every screen.
struct ShownScreens {
    std::unique_ptr<engine::app::App> app = app_with_assets();
    std::vector<engine::ecs::Entity> roots;

    explicit ShownScreens(int count) {
        app->add_message<engine::window::WindowResized>();
        app->add_message<NguiClick>();
        app->add_message<NguiSlider>();
        engine::window::Window window;
        window.physical_size = {1366, 768};
        app->world().spawn(std::move(window), engine::window::PrimaryWindow{});
        app->add_systems<engine::app::Update>(ngui_frame());
        for (int i = 0; i < count; ++i) {
            roots.push_back(load(*app));
        }
        app->update_with_delta(0.0);
        app->update_with_delta(0.0);
    }
    NguiScreen& screen(size_t i) { return *app->world().get_mut<NguiScreen>(roots[i]); }
};

// A whole rebuild of a changed screen: geometry, visuals, labels (one of them with a new text),
// hit areas.
void BM_RebuildScreen1500(benchmark::State& state) {
    ShownScreens shown(1);
    const uint64_t name = *find_node(shown.screen(0), "Name");
    int frame = 0;
    for (auto _ : state) {
        set_text(shown.screen(0), name, ++frame % 2 == 0 ? "Rocket" : "Laser");
        shown.app->update_with_delta(1.0 / 60.0);
    }
    state.SetLabel(std::to_string(shown.screen(0).nodes.size()) + " nodes");
}
BENCHMARK(BM_RebuildScreen1500)->Unit(benchmark::kMillisecond);

// A frame of the runtime in which no screen changed, ten screens shown.
void BM_UnchangedFrame10Screens(benchmark::State& state) {
    ShownScreens shown(10);
    for (auto _ : state) {
        shown.app->update_with_delta(1.0 / 60.0);
    }
}
BENCHMARK(BM_UnchangedFrame10Screens)->Unit(benchmark::kMicrosecond);

// Laying out 300 labels of 40 characters in the sample screens' font.
void BM_LayOut300Labels(benchmark::State& state) {
    const NguiScreen& screen = loaded_screen();
    const FontDef& font = screen.fonts.front().def;
    LabelDef label;
    label.size = 18.0f;
    label.effect = 1;
    label.effect_dist = {1.0f, 1.0f};
    LabelBox box;
    box.pixels = {state.range(0) == 0 ? 800.0f : 300.0f, 24.0f};
    const std::string text = "[00ff00]Rocket launcher[-] with 100 rounds, 25 coin";  // 40 shown
    size_t quads = 0;
    for (auto _ : state) {
        for (int i = 0; i < 300; ++i) {
            quads += layout_label(label, font, text, box).size();
        }
    }
    state.SetLabel(std::to_string(parse_bbcode(text, glm::vec4(1.0f)).size()) + " characters" +
                   (state.range(0) == 0 ? ", fitting" : ", shrunk to fit"));
    benchmark::DoNotOptimize(quads);
}
BENCHMARK(BM_LayOut300Labels)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
