// A fresh installation under X: the real game without a data folder, with a fake exporter in its
// exporter folder (BKFR_RE). The fake finds a game, imports it with progress lines and copies the
// sample data into place, so the game goes on from the import screen to the lobby. What the screen
// shows is read from its screenshots (F12, or an automated run's) by colour: the progress bar's
// green and the buttons' background.

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/asset/png.hpp"
#include "tests/support/game_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace brickfire {
namespace {

namespace fs = std::filesystem;
using testing::poll_until;

constexpr const char* import_title = "Brickfire (Desktop) - import";
constexpr const char* lobby_title = "Brickfire (Desktop)";

// The screen's colours as the window shows them, 8-bit sRGB.
struct Rgb {
    int r, g, b;
};
constexpr Rgb button_idle{46, 56, 77};  // also the bar's frame
constexpr Rgb button_lit{71, 92, 128};  // hovered or pressed
constexpr Rgb bar_green{89, 204, 89};   // the bar's fill
constexpr int button_min_height = 30;   // the bar is 10 high
constexpr int bar_width = 480;

struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // inclusive
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
    int centre_x() const { return (x0 + x1) / 2; }
    int centre_y() const { return (y0 + y1) / 2; }
};

// A screenshot of the window and the boxes of one colour in it.
struct Shot {
    engine::asset::Image image;
    fs::path path;

    bool is(int x, int y, const Rgb& c) const {
        const uint8_t* p = &image.bytes[(size_t(y) * image.width + size_t(x)) * 4];
        return std::abs(p[0] - c.r) <= 6 && std::abs(p[1] - c.g) <= 6 && std::abs(p[2] - c.b) <= 6;
    }
    bool is_any(int x, int y, const std::vector<Rgb>& colours) const {
        for (const Rgb& c : colours) {
            if (is(x, y, c)) {
                return true;
            }
        }
        return false;
    }
    // The bounding boxes of the 4-connected regions in `colours` at least `min_height` high,
    // left to right.
    std::vector<Box> boxes(const std::vector<Rgb>& colours, int min_height) const {
        const int w = int(image.width);
        const int h = int(image.height);
        std::vector<uint8_t> seen(size_t(w) * size_t(h), 0);
        std::vector<Box> found;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                if (seen[size_t(y) * w + x] || !is_any(x, y, colours)) {
                    continue;
                }
                Box box{x, y, x, y};
                std::deque<std::pair<int, int>> todo{{x, y}};
                seen[size_t(y) * w + x] = 1;
                while (!todo.empty()) {
                    const auto [px, py] = todo.front();
                    todo.pop_front();
                    box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px), std::max(box.y1, py)};
                    for (const auto& [dx, dy] :
                         {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
                        const int nx = px + dx;
                        const int ny = py + dy;
                        if (nx >= 0 && ny >= 0 && nx < w && ny < h && !seen[size_t(ny) * w + nx] &&
                            is_any(nx, ny, colours)) {
                            seen[size_t(ny) * w + nx] = 1;
                            todo.emplace_back(nx, ny);
                        }
                    }
                }
                if (box.height() >= min_height) {
                    found.push_back(box);
                }
            }
        }
        std::sort(found.begin(), found.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
        return found;
    }
    std::vector<Box> buttons() const { return boxes({button_idle, button_lit}, button_min_height); }
    std::optional<Box> green_bar() const {
        const std::vector<Box> found = boxes({bar_green}, 5);
        return found.size() == 1 ? std::optional(found[0]) : std::nullopt;
    }
};

std::optional<Shot> read_shot(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    auto image = engine::asset::decode_png(bytes);
    if (!image) {
        return std::nullopt;  // not there yet, or still being written
    }
    return Shot{std::move(*image), path};
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string("<missing>");
}

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The fake exporter. Its search finds the game wherever it looks; its import reports eight steps,
// stops after the fourth while RECORD/hold exists until RECORD/go_on does, copies the sample data
// into the data folder and ends with the exit status in RECORD/import_exit (0 without it).
constexpr std::string_view exporter_part = R"(
if [ "$1" = --version ]; then echo 'Python 3.11.2'; exit 0; fi
[ "$1" = scripts/setup.py ] && shift
case "$1" in
--find) echo "$2" >> "$RECORD/searches"; echo "$GAME" ;;
--game) echo "$2" >> "$RECORD/imports"
  for step in 1:maps 2:weapons 3:zombies 4:bots; do echo "[${step%%:*}/8] ${step#*:}"; done
  : > "$RECORD/at_half"
  if [ -e "$RECORD/hold" ]; then while [ ! -e "$RECORD/go_on" ]; do sleep 0.05; done; fi
  for step in 5:sounds 6:screens 7:texts 8:lobby; do echo "[${step%%:*}/8] ${step#*:}"; done
  mkdir -p private/export && cp -R "$SAMPLE/." private/export/
  status=$(cat "$RECORD/import_exit" 2>/dev/null || echo 0)
  [ "$status" = 0 ] || echo 'the disk is full' >&2
  echo 'done: imported 1 map'
  exit "$status" ;;
esac
)";

class ImportFlow : public testing::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        write_file(exporter / "scripts" / "setup.py", "");
        const fs::path python = exporter / "python" / "bin" / "python3";
        write_file(python, "#!/bin/sh\nPATH=/usr/bin:/bin\nRECORD='" + record.string() + "'\nGAME='" +
                               game_dir.string() + "'\nSAMPLE='" + std::string(BKFR_SAMPLE_DATA) + "'\n" +
                               std::string(exporter_part));
        fs::permissions(python, fs::perms::owner_all);
        fs::create_directories(record);
        fs::create_directories(work);
        write_file(game_dir / "Brickfire.exe", "");
        // Nothing of the screen under the pointer: the buttons show their idle colour.
        ASSERT_TRUE(run("xdotool mousemove 0 0"));
    }
    void start(std::map<std::string, std::optional<std::string>> environment = {}) {
        environment.merge(
            std::map<std::string, std::optional<std::string>>{{"BKFR_RE", exporter.string()},
                                                              {"BKFR_DATA", std::nullopt},
                                                              {"BKFR_RES", "1280x720"},
                                                              {"BKFR_SETUP_AUTO", std::nullopt},
                                                              {"BKFR_AUTOSHOT", std::nullopt},
                                                              {"BKFR_AUTOSHOT_TIME", std::nullopt},
                                                              {"BKFR_AUTOSHOT_FRAME", std::nullopt},
                                                              {"APPIMAGE", std::nullopt},
                                                              {"XDG_CONFIG_HOME", (root.path() / "config").string()},
                                                              {"XDG_DATA_HOME", (root.path() / "share").string()},
                                                              {"SDL_VIDEODRIVER", "x11"}});
        game->start(BKFR_BRICKFIRE, {.environment = environment, .working_dir = work, .log = root.path() / "game.log"});
    }

    // Presses F12 and reads the screenshot it saves.
    std::optional<Shot> take_shot() {
        const fs::path path = work / "screenshots" / ("shot-" + std::to_string(shots++) + ".png");
        if (!run("xdotool key --window " + std::to_string(window) + " F12")) {
            ADD_FAILURE() << "xdotool cannot press F12";
            return std::nullopt;
        }
        std::optional<Shot> shot;
        if (!poll_until([&] { return (shot = read_shot(path)).has_value() || !game->running(); })) {
            ADD_FAILURE() << "no screenshot at " << path << "\n" << game->log_text();
        }
        return shot;
    }
    // Screenshots until one shows what `accept` waits for; none when none does.
    template <typename Accept>
    std::optional<Shot> shot_when(Accept accept, const std::string& what) {
        std::optional<Shot> shot;
        if (!poll_until([&] { return (shot = take_shot()) && accept(*shot); })) {
            ADD_FAILURE() << "the screen never showed " << what << "; last screenshot " << (shot ? shot->path : "none")
                          << "\n"
                          << game->log_text();
            return std::nullopt;
        }
        return shot;
    }
    std::optional<Shot> shot_with_buttons(size_t count) {
        return shot_when([&](const Shot& s) { return s.buttons().size() == count; },
                         std::to_string(count) + " buttons");
    }

    // Points at `button` until it lights up, then clicks it.
    void click(const Box& button) {
        ASSERT_TRUE(run("xdotool mousemove --window " + std::to_string(window) + " " +
                        std::to_string(button.centre_x()) + " " + std::to_string(button.centre_y())));
        ASSERT_TRUE(shot_when([&](const Shot& s) { return s.is(button.centre_x(), button.y0 + 3, button_lit); },
                              "the button under the pointer lit up"));
        ASSERT_TRUE(run("xdotool click 1"));
    }

    void open_window() {
        const std::optional<Window> shown = game->wait_for_window(import_title);
        ASSERT_TRUE(shown.has_value());
        window = *shown;
    }
    void expect_lobby_then_close() {
        const std::optional<Window> lobby = game->wait_for_window(lobby_title);
        ASSERT_TRUE(lobby.has_value());
        testing::request_close(display, *lobby);
        const std::optional<int> status = game->wait_for_exit();
        ASSERT_TRUE(status.has_value()) << "the game did not end after its window was closed";
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    }

    Window window = 0;
    size_t shots = 0;
    engine::testing::TempFolder root;
    const fs::path exporter = root.path() / "exporter";
    const fs::path record = root.path() / "record";
    const fs::path game_dir = root.path() / "game";
    const fs::path work = root.path() / "work";
};

TEST_F(ImportFlow, FreshInstallationImportsUnattendedWithProgressAndOpensTheLobby) {
    write_file(record / "hold", "");
    start({{"BKFR_SETUP_AUTO", "1"}});
    open_window();
    ASSERT_TRUE(poll_until([&] { return fs::exists(record / "at_half"); })) << game->log_text();
    // Step 4 of 8 under way: three steps complete, 37.5 % of the bar (the earlier lines may still
    // be on their way to the screen, so earlier shots can show less).
    const std::optional<Shot> half = shot_when(
        [](const Shot& s) {
            const std::optional<Box> green = s.green_bar();
            return green && std::abs(green->width() - bar_width * 3 / 8) <= 3;
        },
        "three eighths of the bar green");
    ASSERT_TRUE(half.has_value());
    EXPECT_TRUE(half->buttons().empty()) << "no button while importing";
    write_file(record / "go_on", "");
    expect_lobby_then_close();
    EXPECT_EQ(read_file(record / "searches"), "\n");
    EXPECT_EQ(read_file(record / "imports"), game_dir.string() + "\n");
    EXPECT_TRUE(fs::is_directory(exporter / "private" / "export" / "maps"));
}

TEST_F(ImportFlow, ImportAndPlayThroughTheButtons) {
    start();
    open_window();
    // Found: Import and the wider Choose folder...; no bar.
    const std::optional<Shot> found = shot_with_buttons(2);
    ASSERT_TRUE(found.has_value());
    const std::vector<Box> offered = found->buttons();
    EXPECT_LT(offered[0].width(), offered[1].width());
    EXPECT_FALSE(found->green_bar().has_value());
    click(offered[0]);
    // Finished: the whole bar green, Play and Choose folder....
    const std::optional<Shot> finished =
        shot_when([](const Shot& s) { return s.green_bar() && s.green_bar()->width() >= bar_width - 3; }, "a full bar");
    ASSERT_TRUE(finished.has_value());
    EXPECT_NEAR(finished->green_bar()->width(), bar_width, 3);
    const std::vector<Box> then = finished->buttons();
    ASSERT_EQ(then.size(), 2u);
    EXPECT_LT(then[0].width(), then[1].width());
    click(then[0]);
    expect_lobby_then_close();
    EXPECT_FALSE(fs::exists(exporter / "private" / "update_dismissed.txt")) << "no update was dismissed";
}

TEST_F(ImportFlow, PlayOnTheUpdateNoticeRemembersTheGamesSize) {
    fs::create_directories(exporter / "private");
    fs::copy(BKFR_SAMPLE_DATA, exporter / "private" / "export", fs::copy_options::recursive);
    write_file(game_dir / "GameAssembly.dll", "1234567");
    write_file(exporter / "private" / "game_path.txt", game_dir.string());
    write_file(exporter / "private" / "game_build.txt", "1234");
    start();
    open_window();
    // Updated: Import and Play.
    const std::optional<Shot> notice = shot_with_buttons(2);
    ASSERT_TRUE(notice.has_value());
    click(notice->buttons()[1]);
    expect_lobby_then_close();
    EXPECT_EQ(read_file(exporter / "private" / "update_dismissed.txt"), "7");
    EXPECT_EQ(read_file(record / "imports"), "<missing>");
}

struct AutomatedCase {
    const char* name;
    bool unattended_import;
    const char* import_exit;
    bool first_button_narrower;  // Import and Choose folder..., or Choose folder... and Search again
};

void PrintTo(const AutomatedCase& start, std::ostream* out) { *out << start.name; }

class AutomatedImportScreen : public ImportFlow, public ::testing::WithParamInterface<AutomatedCase> {};

// An automated run that starts on the import screen shoots it and ends by itself.
TEST_P(AutomatedImportScreen, ShootsTheScreenAndEnds) {
    write_file(record / "import_exit", GetParam().import_exit);
    const fs::path path = work / "shot.png";
    std::map<std::string, std::optional<std::string>> environment{{"BKFR_AUTOSHOT", path.string()}};
    if (GetParam().unattended_import) {
        environment["BKFR_SETUP_AUTO"] = "";
    }
    start(environment);
    const std::optional<int> status = game->wait_for_exit();
    ASSERT_TRUE(status.has_value()) << "the automated run did not end\n" << game->log_text();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n" << game->log_text();
    const std::optional<Shot> shot = read_shot(path);
    ASSERT_TRUE(shot.has_value()) << game->log_text();
    const std::vector<Box> buttons = shot->buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0].width() < buttons[1].width(), GetParam().first_button_narrower);
    EXPECT_TRUE(shot->is(buttons[0].centre_x(), buttons[0].y0 + 3, button_idle));
    EXPECT_FALSE(shot->green_bar().has_value());
}

INSTANTIATE_TEST_SUITE_P(States, AutomatedImportScreen,
                         ::testing::Values(AutomatedCase{"Found", false, "0", true},
                                           AutomatedCase{"ImportFailed", true, "3", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brickfire
