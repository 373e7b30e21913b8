/*
 * Checks how settings get from settings.json and the BKFR_GFX preset into a record, how the record
 * is written back, and how the sound effect volume follows from it. The load and save tests work
 * through a configuration folder helper and put a file there when they need one. Loading tests
 * compare the whole record with the defaults plus a few edits, so a field that changes by accident
 * is noticed too. The preset is laid over the loaded values, so the fixtures remove that switch to
 * keep it out of tests that don't want it.
 */
#include "src/core/settings.hpp"

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "engine/base/log.hpp"
#include "tests/core/config_folder.hpp"

namespace brickfire::settings {
namespace {

struct LoadCase {
    std::string name;
    std::optional<std::string> file;      // none: no settings.json at all
    std::function<void(Settings&)> edit;  // applied to the defaults to give the expected record
};

// GoogleTest finds this overload by the argument's type and uses it to print the parameter; the
// std::function inside has no useful text of its own.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class LoadSettings : public ::testing::TestWithParam<LoadCase> {
protected:
    // A preset left in the environment would override effect switches, and the comparison with the
    // file's own values would fail.
    LoadSettings() { env::remove("BKFR_GFX"); }
    testing::ConfigFolder config;
};

TEST_P(LoadSettings, ReadsTheFileOrFallsBackToAllDefaults) {
    const LoadCase& c = GetParam();
    if (c.file) {
        config.put("settings.json", *c.file);
    }
    Settings expected;
    // Calling an empty std::function throws, so rows with no_change skip the edit and expect the
    // plain defaults.
    if (c.edit) {
        c.edit(expected);
    }
    EXPECT_EQ(load_settings(), expected);
}

const auto no_change = std::function<void(Settings&)>{};

// Types are strict with one exception: a whole number is accepted for a float. A switch doesn't
// take 1 for true, and fps_limit takes just a plain whole number from 0 to 4294967295, so 60.0 and
// 6e1 are refused although they equal 60. Unknown keys are skipped, but a repeated key spoils the
// file. Values aren't clamped on loading, as the sfx of 1.7 shows.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadSettings,
    ::testing::Values(
        LoadCase{"no_file", std::nullopt, no_change},
        LoadCase{"only_music", R"({"music": 0.3})", [](Settings& s) { s.music = 0.3f; }},
        LoadCase{"integer_for_float", R"({"fov": 90})", [](Settings& s) { s.fov = 90.0f; }},
        LoadCase{"unknown_key_skipped", R"({"language": "fr", "vsync": false})", [](Settings& s) { s.vsync = false; }},
        LoadCase{"every_field",
                 R"({"music": 0.1, "sfx": 1.7, "sensitivity": 0, "fov": 60.5, "invert_y": true, "music_on": false,
                     "sfx_on": false, "bloom": false, "motion_blur": true, "chromatic_aberration": false,
                     "ambient_occlusion": false, "anti_aliasing": "Taa", "vsync": false, "fps_limit": 4294967295})",
                 [](Settings& s) {
                     // The values are matched to the fields by position, so adding or moving a
                     // field in Settings means changing this list as well.
                     s = Settings{0.1f,  1.7f,       0.0f, 60.5f, true,  false,
                                  false, false,      true, false, false, AntiAliasing::Taa,
                                  false, 4294967295u};
                 }},
        // One bad value makes the whole file invalid, valid fields included.
        LoadCase{"wrong_case_name", R"({"music": 0.3, "anti_aliasing": "smaa"})", no_change},
        LoadCase{"name_with_blank", R"({"music": 0.3, "anti_aliasing": "Smaa "})", no_change},
        LoadCase{"negative_cap", R"({"music": 0.3, "fps_limit": -1})", no_change},
        LoadCase{"fraction_cap", R"({"music": 0.3, "fps_limit": 60.5})", no_change},
        LoadCase{"point_zero_cap", R"({"music": 0.3, "fps_limit": 60.0})", no_change},
        LoadCase{"exponent_cap", R"({"music": 0.3, "fps_limit": 6e1})", no_change},
        LoadCase{"cap_too_large", R"({"music": 0.3, "fps_limit": 4294967296})", no_change},
        LoadCase{"text_for_float", R"({"music": 0.3, "fov": "90"})", no_change},
        LoadCase{"number_for_switch", R"({"music": 0.3, "bloom": 1})", no_change},
        LoadCase{"duplicate_key", R"({"music": 0.3, "music": 0.4})", no_change},
        LoadCase{"array_not_object", R"([0.3])", no_change}, LoadCase{"not_json", R"({"music": 0.3)", no_change},
        LoadCase{"empty_file", "", no_change}),
    [](const auto& info) { return info.param.name; });

struct PresetCase {
    std::string name;
    std::string preset;
    // Applied on top of the values in the test's file, not on top of the defaults.
    std::function<void(Settings&)> edit;
};

void PrintTo(const PresetCase& c, std::ostream* os) { *os << c.name; }

class GraphicsPreset : public ::testing::TestWithParam<PresetCase> {
protected:
    // The body sets the switch in the process environment, where it would otherwise reach later
    // tests.
    ~GraphicsPreset() override { env::remove("BKFR_GFX"); }
    testing::ConfigFolder config;
};

TEST_P(GraphicsPreset, OverridesTheEffectSwitches) {
    // Except for bloom, these values differ from the defaults, so a setting that the preset leaves
    // alone can be told from one that fell back to its default.
    config.put("settings.json",
               R"({"anti_aliasing": "Taa", "bloom": true, "motion_blur": true, "ambient_occlusion": false,
                                   "chromatic_aberration": false})");
    env::set("BKFR_GFX", GetParam().preset);
    Settings expected;
    expected.anti_aliasing = AntiAliasing::Taa;
    expected.motion_blur = true;
    expected.ambient_occlusion = false;
    expected.chromatic_aberration = false;
    GetParam().edit(expected);
    EXPECT_EQ(load_settings(), expected);
}

// Under "on" motion blur stays true as in the file, and under "off" ambient occlusion and
// chromatic aberration stay false. Anti-aliasing is replaced both times, so the file's Taa
// survives just in the two rows whose text isn't recognised. The match is case sensitive.
INSTANTIATE_TEST_SUITE_P(Presets, GraphicsPreset,
                         ::testing::Values(PresetCase{"on", "on",
                                                      [](Settings& s) {
                                                          s.ambient_occlusion = s.chromatic_aberration = true;
                                                          s.anti_aliasing = AntiAliasing::Smaa;
                                                      }},
                                           PresetCase{"off", "off",
                                                      [](Settings& s) {
                                                          s.bloom = s.motion_blur = false;
                                                          s.anti_aliasing = AntiAliasing::Msaa;
                                                      }},
                                           PresetCase{"capitals_change_nothing", "ON", [](Settings&) {}},
                                           PresetCase{"empty_changes_nothing", "", [](Settings&) {}}),
                         [](const auto& info) { return info.param.name; });

// The switch wins over the level: off with 0.9 gives 0. When it is on, the level is clamped, so
// 1.7 becomes 1 and -0.2 becomes 0, while 0.8 passes unchanged.
TEST(SfxVolume, FollowsTheSwitchAndStaysWithinZeroToOne) {
    struct Case {
        bool on;
        float sfx;
        float volume;
    };
    for (const Case c :
         {Case{true, 0.8f, 0.8f}, Case{false, 0.9f, 0.0f}, Case{true, 1.7f, 1.0f}, Case{true, -0.2f, 0.0f}}) {
        Settings settings;
        settings.sfx_on = c.on;
        settings.sfx = c.sfx;
        EXPECT_EQ(sfx_volume_of(settings), c.volume) << c.on << " " << c.sfx;
    }
    set_sfx_volume(0.25f);
    EXPECT_EQ(sfx_volume(), 0.25f);
    // The volume is kept outside this test, so it is put at full again and later tests don't run
    // with 0.25.
    set_sfx_volume(1.0f);
}

class SaveSettings : public ::testing::Test {
protected:
    SaveSettings() { env::remove("BKFR_GFX"); }
    testing::ConfigFolder config;
};

TEST_F(SaveSettings, WritesEveryFieldInOrderAndCreatesTheFolder) {
    save_settings(Settings{});
    // The text is compared exactly, so key order, indentation and the lack of a final newline all
    // count. Floats are written in short form with a decimal point (80.0), but fps_limit must stay
    // a plain 0, because the loader refuses a cap with a fraction part.
    EXPECT_EQ(config.text("settings.json"),
              "{\n"
              "  \"music\": 0.8,\n"
              "  \"sfx\": 0.8,\n"
              "  \"sensitivity\": 0.5,\n"
              "  \"fov\": 80.0,\n"
              "  \"invert_y\": false,\n"
              "  \"music_on\": true,\n"
              "  \"sfx_on\": true,\n"
              "  \"bloom\": true,\n"
              "  \"motion_blur\": false,\n"
              "  \"chromatic_aberration\": true,\n"
              "  \"ambient_occlusion\": true,\n"
              "  \"anti_aliasing\": \"Smaa\",\n"
              "  \"vsync\": true,\n"
              "  \"fps_limit\": 0\n"
              "}");
}

// One field is changed between loading and saving, so the second load proves that the new file was
// read and that 0.1 comes back as the same float.
TEST_F(SaveSettings, RoundTripsAndDropsUnknownKeys) {
    config.put("settings.json", R"({"language": "fr", "fov": 75, "fps_limit": 144, "anti_aliasing": "Fxaa"})");
    Settings settings = load_settings();
    settings.sfx = 0.1f;
    save_settings(settings);
    EXPECT_EQ(config.text("settings.json").find("language"), std::string::npos);
    EXPECT_EQ(load_settings(), settings);
}

TEST_F(SaveSettings, UnwritableFolderLogsAWarningAndKeepsRunning) {
    // A file where the configuration folder's parent should be: nothing can be created below it.
    const auto blocker = config.temp.put("blocker", "x");
    env::set("XDG_CONFIG_HOME", blocker.string());
    engine::log::Capture capture;
    save_settings(Settings{});
    // The expected text ends at the colon, so the reason that follows isn't pinned down. Reaching
    // this line also shows that the failed save didn't throw.
    EXPECT_TRUE(capture.contains(engine::log::Level::warn,
                                 "could not save settings to " + blocker.string() + "/brickfire/settings.json: "));
}

}  // namespace
}  // namespace brickfire::settings
