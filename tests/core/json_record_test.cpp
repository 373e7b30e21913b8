/*
 * Checks how JSON text becomes C++ records and how records become text again. A struct takes part
 * through a describe overload that lists its fields, an enum through an enum_names overload. The
 * read and write templates work from these descriptions, so the tests hold no parsing code of
 * their own. Refused texts are compared with their exact message and position. Written records are
 * compared character by character and then read back to an equal value.
 */
#include "src/core/json_record.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "src/core/json_writer.hpp"

namespace brickfire::json {
namespace {

// The enumerators count from 0 and enum_names lists the names by position, so a new enumerator
// needs its name at the same place in that list.
enum class Quality { Low, Medium, High };

// The parameter has no name because only its type matters: it selects this overload for Quality.
std::span<const std::string_view> enum_names(Quality) {
    // Static storage is needed because the returned span only points at the array; a plain local
    // would be gone once the function returns.
    static constexpr std::array<std::string_view, 3> names{"Low", "Medium", "High"};
    return names;
}

// The nested record of Sample, used alone, in a list and as a table's value. Equality compares
// both members, which lets the tests compare whole records.
struct Part {
    std::string name;
    int32_t count = 0;
    bool operator==(const Part&) const = default;
};

// The name given here is the one in messages such as "missing field `name` in struct Part". The
// order of the field calls is the order of the written keys and of the array form, so ["b", 7]
// gives name "b" and count 7.
void describe(Fields<Part>& f) {
    f.name = "Part";
    f.field("name", &Part::name, required);
    f.field("count", &Part::count, defaulted);
}

// One field of every kind and type the layer reads.
struct Sample {
    std::string title;
    // The defaults 1, 0.5, true and Medium differ from zero, so a default that was kept can be
    // told from a value that was merely cleared.
    int32_t level = 1;
    uint32_t cap = 0;
    int64_t coins = 0;
    float scale = 0.5f;
    bool on = true;
    // Null in the text and an absent key both leave this empty; when empty it is written as null,
    // not left out.
    std::optional<float> boost;
    Quality quality = Quality::Medium;
    std::optional<Part> part;
    std::vector<Part> parts;
    // JSON keys are strings, so the integer keys are converted both ways: 3 is written as "3", and
    // the text "+3" is read as 3.
    std::map<int32_t, std::string> slots;
    bool operator==(const Sample&) const = default;
};

// Three rules apply: a required field must be present, a defaulted one keeps the struct's initial
// value when its key is absent but refuses null, and an optional one accepts null too. Moving or
// adding a field changes the array form and the expected texts of the write cases.
void describe(Fields<Sample>& f) {
    f.name = "Sample";
    f.field("title", &Sample::title, required);
    f.field("level", &Sample::level, defaulted);
    f.field("cap", &Sample::cap, defaulted);
    f.field("coins", &Sample::coins, defaulted);
    f.field("scale", &Sample::scale, defaulted);
    f.field("on", &Sample::on, defaulted);
    f.field("boost", &Sample::boost, optional);
    f.field("quality", &Sample::quality, defaulted);
    f.field("part", &Sample::part, optional);
    f.field("parts", &Sample::parts, defaulted);
    f.field("slots", &Sample::slots, defaulted);
}

// One text that must be refused, with its whole message. The name becomes part of the test's name,
// so it must be unique and hold only letters and digits.
struct ErrorCase {
    std::string name;
    std::string text;
    std::string error;
};

// GoogleTest finds this through the argument's type and prints the name instead of the whole case.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class RecordError : public ::testing::TestWithParam<ErrorCase> {};

// A single bad value gives no record at all, not one with the good fields filled in.
TEST_P(RecordError, FailsTheWholeRecord) {
    const auto sample = read<Sample>(GetParam().text);
    ASSERT_FALSE(sample.ok());
    EXPECT_EQ(sample.error(), GetParam().error);
}

// Positions count from 1. A wrong value is reported where it starts: in {"title": "t", "cap":
// 60.0} the 6 is character 23. A repeated field or bad table key is reported at the key's opening
// quote, a missing field at the start of its record. A null still counts as a first occurrence, so
// a second "boost" is a duplicate. In TooManyValues, Sample has 11 fields and the array 12 values.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordError,
    ::testing::Values(
        ErrorCase{"IntegerWithPoint", R"({"title": "t", "cap": 60.0})",
                  "expected an unsigned 32-bit integer, found the number 60.0 at line 1 column 23"},
        ErrorCase{"IntegerWithExponent", R"({"title": "t", "cap": 6e1})",
                  "expected an unsigned 32-bit integer, found the number 6e1 at line 1 column 23"},
        ErrorCase{"NegativeUnsigned", R"({"title": "t", "cap": -1})",
                  "the number -1 is out of range for an unsigned 32-bit integer at line 1 column 23"},
        ErrorCase{"AboveUnsigned32", R"({"title": "t", "cap": 4294967296})",
                  "the number 4294967296 is out of range for an unsigned 32-bit integer at line 1 column 23"},
        ErrorCase{"AboveSigned32", R"({"title": "t", "level": 2147483648})",
                  "the number 2147483648 is out of range for a signed 32-bit integer at line 1 column 25"},
        ErrorCase{"BeyondSigned64", R"({"title": "t", "coins": 9223372036854775808})",
                  "the number 9223372036854775808 is out of range for a signed 64-bit integer at line 1 column 25"},
        ErrorCase{"NumberForBoolean", R"({"title": "t", "on": 1})",
                  "expected a boolean, found the number 1 at line 1 column 22"},
        ErrorCase{"TextForFloat", R"({"title": "t", "scale": "1"})",
                  "expected a 32-bit float, found the string \"1\" at line 1 column 25"},
        ErrorCase{"NullForDefaulted", R"({"title": "t", "level": null})",
                  "expected a signed 32-bit integer, found null at line 1 column 25"},
        ErrorCase{"MissingRequired", "{\n}", "missing field `title` in struct Sample at line 1 column 1"},
        ErrorCase{"KeyInOtherCase", R"({"Title": "t"})", "missing field `title` in struct Sample at line 1 column 1"},
        ErrorCase{"RepeatedField", R"({"title": "a", "title": "b"})",
                  "duplicate field `title` in struct Sample at line 1 column 16"},
        ErrorCase{"RepeatedOptionalNull", R"({"title": "a", "boost": null, "boost": 1})",
                  "duplicate field `boost` in struct Sample at line 1 column 31"},
        ErrorCase{"UnknownVariant", R"({"title": "t", "quality": "high"})",
                  "unknown variant `high`, expected one of `Low`, `Medium`, `High` at line 1 column 27"},
        ErrorCase{"VariantWithBlank", R"({"title": "t", "quality": "High "})",
                  "unknown variant `High `, expected one of `Low`, `Medium`, `High` at line 1 column 27"},
        ErrorCase{"VariantNotText", R"({"title": "t", "quality": 2})",
                  "expected variant identifier, found the number 2 at line 1 column 27"},
        ErrorCase{"NotARecord", R"("t")", "expected struct Sample, found the string \"t\" at line 1 column 1"},
        ErrorCase{"NestedRecordFails", R"({"title": "t", "part": {"count": 2}})",
                  "missing field `name` in struct Part at line 1 column 24"},
        ErrorCase{"NestedRecordWrongShape", R"({"title": "t", "part": 5})",
                  "expected struct Part, found the number 5 at line 1 column 24"},
        ErrorCase{"ListElementFails", "{\"title\": \"t\", \"parts\": [{\"name\": \"a\"},\n {\"name\": 3}]}",
                  "expected a string, found the number 3 at line 2 column 11"},
        ErrorCase{"ListNotArray", R"({"title": "t", "parts": {}})",
                  "expected a list of struct Part, found an object at line 1 column 25"},
        ErrorCase{"KeyNotInteger", R"({"title": "t", "slots": {"1": "a", "primary": "b"}})",
                  "the key \"primary\" is not a signed 32-bit integer at line 1 column 36"},
        ErrorCase{"TooManyValues", R"(["t", 1, 2, 3, 1.0, true, null, "Low", null, [], {}, 0])",
                  "too many values for struct Sample at line 1 column 1"},
        ErrorCase{"ArrayFormMissingRequired", "[]", "missing field `title` in struct Sample at line 1 column 1"},
        ErrorCase{"SyntaxError", R"({"title": "t",})", "expected a key in double quotes at line 1 column 15"}),
    [](const auto& info) { return info.param.name; });

// Covers the accepted edges: the largest unsigned 32-bit and the smallest signed 64-bit number, an
// integer text for a float, a signed table key, and a list that mixes the object and array forms
// of Part.
TEST(RecordRead, FillsEveryKindOfField) {
    const auto sample = read<Sample>(R"({
        "title": "arena", "level": -3, "cap": 4294967295, "coins": -9223372036854775808,
        "scale": 2, "on": false, "boost": 1.25, "quality": "High",
        "part": {"name": "p", "count": 4}, "parts": [{"name": "a"}, ["b", 7]],
        "slots": {"1": "Weapon7", "+3": "Weapon9", "-2": "x"}
    })");
    ASSERT_TRUE(sample.ok()) << sample.error();
    EXPECT_EQ(sample->title, "arena");
    EXPECT_EQ(sample->level, -3);
    EXPECT_EQ(sample->cap, 4294967295u);
    EXPECT_EQ(sample->coins, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(sample->scale, 2.0f);
    EXPECT_FALSE(sample->on);
    EXPECT_EQ(sample->boost, 1.25f);
    EXPECT_EQ(sample->quality, Quality::High);
    EXPECT_EQ(sample->part, (Part{"p", 4}));
    EXPECT_EQ(sample->parts, (std::vector<Part>{{"a", 0}, {"b", 7}}));
    EXPECT_EQ(sample->slots, (std::map<int32_t, std::string>{{-2, "x"}, {1, "Weapon7"}, {3, "Weapon9"}}));
}

// Keys match by exact case, so "Level" is an unknown key and level stays 1. Unknown keys are
// skipped with whatever they contain, and repeating one is no error, unlike repeating a described
// field.
TEST(RecordRead, AbsentAndSkippedKeysKeepDefaults) {
    const auto sample = read<Sample>(R"({"title": "t", "boost": null, "part": null, "Level": 9,
                                         "extra": {"deep": [1, {"x": null}]}, "extra": 1})");
    ASSERT_TRUE(sample.ok()) << sample.error();
    Sample expected;
    expected.title = "t";
    EXPECT_EQ(*sample, expected);
}

// The array may stop early: three values fill title, level and cap, and the fields after them keep
// their defaults.
TEST(RecordRead, ArrayFormTakesFieldsInDeclaredOrder) {
    const auto sample = read<Sample>(R"(["t", 5, 6])");
    ASSERT_TRUE(sample.ok()) << sample.error();
    EXPECT_EQ(sample->title, "t");
    EXPECT_EQ(sample->level, 5);
    EXPECT_EQ(sample->cap, 6u);
    EXPECT_EQ(sample->scale, 0.5f);
}

// Tables differ from records here: a repeated key replaces the earlier entry instead of failing.
TEST(RecordRead, TablesKeepTheLaterOfARepeatedName) {
    const auto table = read<std::map<std::string, Part>>(R"({"a": {"name": "1"}, "b": {"name": "2"},
                                                              "a": {"name": "3"}})");
    ASSERT_TRUE(table.ok()) << table.error();
    EXPECT_EQ(table->at("a").name, "3");
    EXPECT_EQ(table->size(), 2u);

    // A number key written twice in different forms is one key as well.
    const auto slots = read<std::map<int32_t, std::string>>(R"({"7": "a", "+7": "b"})");
    ASSERT_TRUE(slots.ok()) << slots.error();
    EXPECT_EQ(*slots, (std::map<int32_t, std::string>{{7, "b"}}));
}

// The largest float is about 3.4e38, so 1e39 overflows to infinity, while 1e-50 lies below the
// smallest float above zero and becomes 0. The sign of -0 needs signbit, because -0.0 compares
// equal to 0.0.
TEST(RecordRead, FloatsOutsideTheRangeBecomeInfiniteOrZero) {
    const auto values = read<std::vector<float>>("[1e39, -1e39, 1e-50, 0.1, -0]");
    ASSERT_TRUE(values.ok()) << values.error();
    EXPECT_EQ((*values)[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ((*values)[1], -std::numeric_limits<float>::infinity());
    EXPECT_EQ((*values)[2], 0.0f);
    EXPECT_EQ((*values)[3], 0.1f);
    EXPECT_TRUE(std::signbit((*values)[4]));
}

// The minus sign alone is not refused: -0 is in range, whereas -1 fails in the NegativeUnsigned
// case.
TEST(RecordRead, NegativeZeroIsAnUnsignedZero) {
    const auto value = read<uint32_t>("-0");
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value, 0u);
}

TEST(RecordRead, FixedArraysTakeExactlyTheirLength) {
    const auto point = read<std::array<float, 3>>("[1, -2, 0.5]");
    ASSERT_TRUE(point.ok()) << point.error();
    EXPECT_EQ(*point, (std::array<float, 3>{1.0f, -2.0f, 0.5f}));

    // A wrong length is reported at the array's opening bracket, a wrong element at the element
    // itself: true starts at column 8.
    const std::pair<const char*, const char*> failures[] = {
        {"[1, 2]", "expected an array of 3 values, found an array of 2 values at line 1 column 1"},
        {"[1, 2, 3, 4]", "expected an array of 3 values, found an array of 4 values at line 1 column 1"},
        {"{}", "expected an array of 3 values, found an object at line 1 column 1"},
        {"[1, 2, true]", "expected a 32-bit float, found the boolean true at line 1 column 8"},
    };
    for (const auto& [text, error] : failures) {
        const auto read_back = read<std::array<float, 3>>(text);
        ASSERT_FALSE(read_back.ok()) << text;
        EXPECT_EQ(read_back.error(), error);
    }
    // Written text is indented by two spaces for each level and has no newline at the end.
    EXPECT_EQ(write(std::array<int32_t, 2>{3, -4}), "[\n  3,\n  -4\n]");
}

// A record and the exact text it must give, spacing and key order included.
struct WriteCase {
    std::string name;
    Sample sample;
    std::string text;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

// Builds the defaults with a title and then applies the change, so each case states only what
// differs and may still replace the title.
Sample sample_with(std::function<void(Sample&)> change) {
    Sample sample;
    sample.title = "t";
    change(sample);
    return sample;
}

class RecordWrite : public ::testing::TestWithParam<WriteCase> {};

// The exact text pins the format, and reading it back shows that no field lost its value on the
// way.
TEST_P(RecordWrite, WritesExactTextThatReadsBack) {
    const std::string text = write(GetParam().sample);
    EXPECT_EQ(text, GetParam().text);
    const auto back = read<Sample>(text);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, GetParam().sample);
}

// Defaults shows that nothing is left out: empty optionals become null, empty lists [] and empty
// tables {}.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordWrite,
    ::testing::Values(
        WriteCase{"Defaults", sample_with([](Sample&) {}),
                  "{\n  \"title\": \"t\",\n  \"level\": 1,\n  \"cap\": 0,\n  \"coins\": 0,\n  \"scale\": 0.5,\n"
                  "  \"on\": true,\n  \"boost\": null,\n  \"quality\": \"Medium\",\n  \"part\": null,\n"
                  "  \"parts\": [],\n  \"slots\": {}\n}"},
        WriteCase{"NestedAndFloats", sample_with([](Sample& s) {
                      s.title = "q\"\\\n\x01\xC3\xA9/";
                      // Written as a subtraction because 2147483648 does not fit a 32-bit int, so
                      // the smallest value has no direct literal of that type.
                      s.level = -2147483647 - 1;
                      s.coins = 9223372036854775807;
                      s.scale = 80.0f;
                      s.boost = 0.8f;
                      s.quality = Quality::Low;
                      s.part = Part{"p", 1};
                      s.parts = {Part{"a", 2}};
                      s.slots = {{3, "Weapon7"}};
                  }),
                  "{\n  \"title\": \"q\\\"\\\\\\n\\u0001\xC3\xA9/\",\n  \"level\": -2147483648,\n  \"cap\": 0,\n"
                  "  \"coins\": 9223372036854775807,\n  \"scale\": 80.0,\n  \"on\": true,\n  \"boost\": 0.8,\n"
                  "  \"quality\": \"Low\",\n  \"part\": {\n    \"name\": \"p\",\n    \"count\": 1\n  },\n"
                  "  \"parts\": [\n    {\n      \"name\": \"a\",\n      \"count\": 2\n    }\n  ],\n"
                  "  \"slots\": {\n    \"3\": \"Weapon7\"\n  }\n}"}),
    [](const auto& info) { return info.param.name; });

// The text is the shortest that gives the same float, not its full decimal expansion: 0.8f is
// really about 0.800000012 but is written as 0.8. Whole numbers keep a ".0", as in 80.0, unless an
// exponent is used, as in 1e+20.
TEST(FloatText, ShortestFormThatReadsBack) {
    const std::vector<std::pair<float, std::string>> cases{{0.8f, "0.8"},
                                                           {0.5f, "0.5"},
                                                           {80.0f, "80.0"},
                                                           {0.1f, "0.1"},
                                                           {-0.0f, "-0.0"},
                                                           {1e20f, "1e+20"},
                                                           {16777216.0f, "16777216.0"},
                                                           {0.3f, "0.3"}};
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(write(value), text) << value;
        const auto back = read<float>(write(value));
        ASSERT_TRUE(back.ok());
        // This comparison treats -0.0 and 0.0 as equal; the sign is pinned by the text "-0.0"
        // above.
        EXPECT_EQ(*back, value);
    }
    // JSON has no infinity: it is written as null.
    EXPECT_EQ(write(std::numeric_limits<float>::infinity()), "null");
}

}  // namespace
}  // namespace brickfire::json
