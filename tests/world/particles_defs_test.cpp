// Particle and flash records read from node extras, curves and sprite-sheet frames.

#include "src/world/particles_defs.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace brickfire::particles {
namespace {

// The base definition that the cases extend. Extra text must not name one of these keys again,
// because a repeated key makes the reader refuse the definition.
constexpr std::string_view kRequired =
    R"("life": 1, "size": 0.5, "color": [1, 0.5, 0.25, 1], "tiles": [4, 2], "row": 1, "single_row": false)";

// Takes bare key and value text without braces or a leading comma; the comma is added only when
// there is extra text, since JSON allows none before the closing brace.
std::string settings_text(std::string_view extra) {
    std::string text = "{" + std::string(kRequired);
    if (!extra.empty()) {
        text += ", " + std::string(extra);
    }
    return text + "}";
}

TEST(ParticleSettingsReader, AbsentKeysTakeTheirDefaults) {
    const auto settings = read_particle_settings(settings_text(""));
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->color.rgba, glm::vec4(1, 0.5f, 0.25f, 1));
    EXPECT_EQ(settings->tiles.columns, 4u);
    EXPECT_EQ(settings->tiles.rows, 2u);
    EXPECT_EQ(settings->v, 0u);
    EXPECT_FLOAT_EQ(settings->duration, 0.2f);
    EXPECT_FLOAT_EQ(settings->uv_cycles, 1.0f);
    // Joined with "or", so a single flag that defaults to true fails the check.
    EXPECT_FALSE(settings->looping || settings->play_on_awake || settings->world);
    EXPECT_FALSE(settings->life_range || settings->size_range || settings->color_range || settings->bursts ||
                 settings->shape || settings->size_curve || settings->color_curve || settings->velocity ||
                 settings->frames || settings->render);
    // Unlike the optional ranges above, the speed range is a plain pair that is always present and
    // starts at 0 to 0.
    EXPECT_EQ(settings->speed_range.low, 0.0f);
    EXPECT_EQ(settings->speed_range.high, 0.0f);
}

// Optional keys given here must come out filled, and the fields left out inside them must take the
// nested defaults, such as 1 cycle for a burst. The unknown key holds an object with a list, so
// skipping has to pass over a whole nested value.
TEST(ParticleSettingsReader, ReadsNestedRecordsWithTheirDefaults) {
    const auto settings = read_particle_settings(settings_text(
        R"("v": 2, "bursts": [{"time": 0.1, "min": 2, "max": 3}], "shape": {"type": 5},
           "velocity": {"x": [1, 2], "y": [0, 0], "z": [-1, 1]}, "render": {"blend": "alpha"},
           "color_range": [[0, 0, 0, 1], [1, 1, 1, 1]], "color_curve": [[1, 1, 1, 1]], "frames": [],
           "life_range": null, "unknown": {"anything": [1, 2]})"));
    ASSERT_TRUE(settings) << settings.error();
    ASSERT_EQ(settings->bursts->size(), 1u);
    EXPECT_EQ((*settings->bursts)[0].cycles, 1u);
    EXPECT_EQ((*settings->bursts)[0].interval, 0.0f);
    EXPECT_EQ(settings->shape->type, 5);
    EXPECT_EQ(settings->shape->radius, 0.0f);
    EXPECT_EQ(settings->velocity->x.high, 2.0f);
    EXPECT_FALSE(settings->velocity->world);
    EXPECT_EQ(settings->render->mode, 0);
    EXPECT_FLOAT_EQ(settings->render->length_scale, 2.0f);
    EXPECT_EQ(settings->render->blend, "alpha");
    EXPECT_EQ(settings->color_range->to.rgba, glm::vec4(1));
    // An empty list is still a present list, which sheet_frame treats differently from no list at
    // all.
    EXPECT_TRUE(settings->frames->empty());
    // Null for an optional key reads the same as leaving the key out.
    EXPECT_FALSE(settings->life_range);
}

// The text is a complete definition, so a case can also leave out a required key, which
// settings_text cannot do.
struct RejectCase {
    std::string name;
    std::string text;
};

// GoogleTest finds this by argument lookup and prints the case name instead of the raw bytes of
// the struct.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class ParticleSettingsRejects : public ::testing::TestWithParam<RejectCase> {};

// A fault at any depth refuses the whole definition; no partly filled settings come back.
TEST_P(ParticleSettingsRejects, WholeDefinition) { EXPECT_FALSE(read_particle_settings(GetParam().text)); }

// Each text should differ from a valid definition in one point, or it no longer proves which rule
// refused it. Integer fields go by how the number is written: 2.0 and 1e0 are refused although
// their values are whole. Null is refused for speed_range because that field has a default but is
// not optional. Repeated keys are refused inside nested records as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParticleSettingsRejects,
    ::testing::Values(
        RejectCase{"MissingSingleRow", R"({"life": 1, "size": 1, "color": [1, 1, 1, 1], "tiles": [1, 1], "row": 0})"},
        RejectCase{"FractionalVersion", settings_text(R"("v": 2.0)")},
        RejectCase{"NullSpeedRange", settings_text(R"("speed_range": null)")},
        RejectCase{"RepeatedKey", settings_text(R"("rate": 1, "rate": 2)")},
        RejectCase{"RepeatedKeyInBurst", settings_text(R"("bursts": [{"time": 0, "min": 1, "max": 1, "min": 2}])")},
        RejectCase{"ThreeColourValues", settings_text(R"("color_range": [[1, 1, 1], [1, 1, 1, 1]])")},
        RejectCase{"OneTile", R"({"life": 1, "size": 1, "color": [1, 1, 1, 1], "tiles": [1], "row": 0,
                                 "single_row": true})"},
        RejectCase{"NegativeRow", R"({"life": 1, "size": 1, "color": [1, 1, 1, 1], "tiles": [1, 1], "row": -1,
                                     "single_row": true})"},
        RejectCase{"ShapeTypeWithExponent", settings_text(R"("shape": {"type": 1e0})")},
        RejectCase{"BurstWithoutMax", settings_text(R"("bursts": [{"time": 0, "min": 1}])")},
        RejectCase{"VelocityWithoutZ", settings_text(R"("velocity": {"x": [0, 0], "y": [0, 0]})")},
        RejectCase{"TextForBoolean", settings_text(R"("looping": "true")")}),
    [](const auto& info) { return info.param.name; });

// Both keys are needed, and the text must end after the one object: the last case is complete but
// is refused for the second value behind it.
TEST(ParticleExtrasReader, NeedsTextureAndDefinitionAndOneValueOnly) {
    const std::string particle = settings_text("");
    const auto extras = read_particle_extras(R"({"particle_texture": "fire.png", "particle": )" + particle + "}");
    ASSERT_TRUE(extras) << extras.error();
    EXPECT_EQ(extras->particle_texture, "fire.png");
    EXPECT_FALSE(read_particle_extras(R"({"particle": )" + particle + "}"));
    EXPECT_FALSE(read_particle_extras(R"({"particle_texture": "fire.png"})"));
    EXPECT_FALSE(read_particle_extras(R"({"particle_texture": "a", "particle": )" + particle + "} {}"));
}

// Time is required and the object name optional. Other keys beside flash_fire are skipped, but a
// further value after the closing brace is an error.
TEST(FlashExtrasReader, ReadsTimeAndOptionalObject) {
    const auto flash = read_flash_extras(R"({"flash_fire": {"time": 0.005}, "other": 1})");
    ASSERT_TRUE(flash) << flash.error();
    EXPECT_FLOAT_EQ(flash->flash_fire.time, 0.005f);
    EXPECT_FALSE(flash->flash_fire.object);
    const auto named = read_flash_def(R"({"time": 1, "object": "Muzzle"})");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->object, "Muzzle");
    EXPECT_FALSE(read_flash_extras(R"({"flash_fire": {"object": "Muzzle"}})"));
    EXPECT_FALSE(read_flash_extras(R"({"flash_fire": {"time": 1}} 1)"));
    EXPECT_FALSE(read_flash_extras(R"({"particle_texture": "x"})"));
}

// A record can also be written as a list, read by position: in [12, 0, 3] the third value is the
// radius. An explicit 0 for cycles stays 0 and is not replaced by the default of 1.
TEST(ParticleRecordReaders, ReadSingleRecords) {
    EXPECT_EQ(read_burst_def(R"({"time": 0, "min": 1, "max": 2, "cycles": 0})")->cycles, 0u);
    EXPECT_EQ(read_particle_shape(R"([12, 0, 3])")->radius, 3.0f);
    EXPECT_TRUE(read_particle_velocity(R"({"x": [0, 1], "y": [0, 1], "z": [0, 1], "world": true})")->world);
    EXPECT_EQ(read_particle_render("{}")->blend, "");
    EXPECT_FALSE(read_particle_render(R"({"mode": 1.5})"));
}

// The position is scaled by the number of gaps between samples. With three samples 0.25 becomes
// 0.5, halfway from 0 to 1, and 0.75 becomes 1.5, halfway from 1 to 3, which gives 2. Positions
// outside 0 to 1 hold the nearer end, NaN gives the first sample, and a single sample holds
// everywhere.
TEST(ParticleCurve, InterpolatesBetweenEvenlySpreadSamples) {
    const std::vector<float> curve{0.0f, 1.0f, 3.0f};
    EXPECT_FLOAT_EQ(sample_curve(curve, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(sample_curve(curve, 0.25f), 0.5f);
    EXPECT_FLOAT_EQ(sample_curve(curve, 0.75f), 2.0f);
    EXPECT_FLOAT_EQ(sample_curve(curve, 1.0f), 3.0f);
    EXPECT_FLOAT_EQ(sample_curve(curve, 7.0f), 3.0f);
    EXPECT_FLOAT_EQ(sample_curve(curve, -1.0f), 0.0f);
    EXPECT_FLOAT_EQ(sample_curve(curve, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_FLOAT_EQ(sample_curve(std::vector<float>{2.0f}, 0.6f), 2.0f);
    // Colours blend channel by channel, alpha included.
    const std::vector<Colour> colours{{glm::vec4(0)}, {glm::vec4(1, 0, 1, 0)}};
    EXPECT_EQ(sample_curve(colours, 0.5f), glm::vec4(0.5f, 0, 0.5f, 0));
}

// One call of sheet_frame: t is the share of life passed, start_frame is added in frames, and the
// expected value also holds the sheet size after zero counts are raised to one.
struct FrameCase {
    std::string name;
    uint32_t columns;
    uint32_t rows;
    bool single_row;
    uint32_t row;
    float uv_cycles;
    float t;
    float start_frame;
    SheetFrame expected;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class SheetFrames : public ::testing::TestWithParam<FrameCase> {};

// The frames list stays unset here, so the frame runs evenly with t; lists are tested separately
// below.
TEST_P(SheetFrames, PickTheCell) {
    const FrameCase& c = GetParam();
    ParticleSettings settings;
    settings.tiles = {c.columns, c.rows};
    settings.single_row = c.single_row;
    settings.row = c.row;
    settings.uv_cycles = c.uv_cycles;
    const SheetFrame frame = sheet_frame(settings, c.t, c.start_frame);
    EXPECT_EQ(frame.column, c.expected.column);
    EXPECT_EQ(frame.row, c.expected.row);
    EXPECT_EQ(frame.columns, c.expected.columns);
    EXPECT_EQ(frame.rows, c.expected.rows);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// WholeSheetHalfLife: 0.5 of 8 frames is frame 4, so row 1, column 0. With single_row only the 4
// columns count, giving column 2 of the set row. TwoCyclesWrap: 0.75 of life is 1.5 cycles, or
// frame 6, which wraps to 2. HugeSheetDoesNotWrap: 65536 times 65536 is 2 to the 32nd and would be
// 0 in 32 bits; frame 70000 is 4464 past the first row.
INSTANTIATE_TEST_SUITE_P(
    Cases, SheetFrames,
    ::testing::Values(FrameCase{"WholeSheetHalfLife", 4, 2, false, 0, 1, 0.5f, 0, {0, 1, 4, 2}},
                      FrameCase{"SingleRowHalfLife", 4, 2, true, 1, 1, 0.5f, 0, {2, 1, 4, 2}},
                      FrameCase{"TwoCyclesWrap", 4, 1, false, 0, 2, 0.75f, 0, {2, 0, 4, 1}},
                      FrameCase{"StartFrameAdds", 4, 1, false, 0, 1, 0, 5.5f, {1, 0, 4, 1}},
                      FrameCase{"NegativeCountsAsZero", 4, 1, false, 0, 1, 0, -3, {0, 0, 4, 1}},
                      FrameCase{"ZeroTilesIsOneFrame", 0, 0, false, 0, 1, 0.9f, 0, {0, 0, 1, 1}},
                      FrameCase{"ZeroColumnsTwoRows", 0, 2, false, 0, 1, 0.5f, 0, {0, 1, 1, 2}},
                      FrameCase{"HugeSheetDoesNotWrap", 65536, 65536, false, 0, 1, 0, 70000, {4464, 1, 65536, 65536}},
                      FrameCase{"NaNLifeShowsFirstFrame", 4, 2, false, 0, 1, kNaN, 0, {0, 0, 4, 2}}),
    [](const auto& info) { return info.param.name; });

// The same call without a list would give 0.3 * 4 = 1.2, column 1, so column 0 shows that the
// empty list was used.
TEST(SheetFrame, EmptyFramesListHoldsTheEnd) {
    ParticleSettings settings;
    settings.tiles = {4, 1};
    settings.frames = std::vector<float>{};
    // Position 1 of four frames is frame 4, which wraps to 0.
    EXPECT_EQ(sheet_frame(settings, 0.3f, 0).column, 0u);
    // A single value holds for the whole life: 0.5 * 4 is column 2, where an unset list would give
    // column 3 at 0.9.
    settings.frames = std::vector<float>{0.5f};
    EXPECT_EQ(sheet_frame(settings, 0.9f, 0).column, 2u);
}

}  // namespace
}  // namespace brickfire::particles
