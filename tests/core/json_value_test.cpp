#include "src/core/json_value.hpp"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace brickfire::json {
namespace {

struct SyntaxCase {
    std::string name;
    std::string text;
    std::string message;
    uint32_t line;
    uint32_t column;
};

void PrintTo(const SyntaxCase& c, std::ostream* os) { *os << c.name; }

class JsonSyntaxError : public ::testing::TestWithParam<SyntaxCase> {};

TEST_P(JsonSyntaxError, FailsWithMessageAndPosition) {
    const SyntaxCase& c = GetParam();
    Value value;
    Error error;
    ASSERT_FALSE(parse_detailed(c.text, value, error));
    EXPECT_EQ(error.message, c.message);
    EXPECT_EQ(error.at, (Position{c.line, c.column})) << error.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonSyntaxError,
    ::testing::Values(SyntaxCase{"SecondValue", R"({"a": 1} {"b": 2})", "trailing characters after the value", 1, 10},
                      SyntaxCase{"Empty", "", "unexpected end of text, expected a value", 1, 1},
                      SyntaxCase{"OnlyBlanks", " \n ", "unexpected end of text, expected a value", 2, 2},
                      SyntaxCase{"TrailingComma", R"({"a": 1,})", "expected a key in double quotes", 1, 9},
                      SyntaxCase{"BareKey", "{a: 1}", "expected a key in double quotes", 1, 2},
                      SyntaxCase{"MissingColon", R"({"a" 1})", "expected ':' after a key", 1, 6},
                      SyntaxCase{"MissingArrayComma", "[1 2]", "expected ',' or ']' in an array", 1, 4},
                      SyntaxCase{"MissingObjectComma", R"({"a": 1 "b": 2})", "expected ',' or '}' in an object", 1, 9},
                      SyntaxCase{"LeadingZero", "[01]", "expected ',' or ']' in an array", 1, 3},
                      SyntaxCase{"PointWithoutDigits", "[1.]", "invalid number", 1, 4},
                      SyntaxCase{"SignAlone", "[-]", "invalid number", 1, 3},
                      SyntaxCase{"ExponentWithoutDigits", "[1e+]", "invalid number", 1, 5},
                      SyntaxCase{"PlusSign", "[+1]", "expected a value", 1, 2},
                      SyntaxCase{"CutLiteral", "tru", "expected a value", 1, 1},
                      SyntaxCase{"CapitalLiteral", "True", "expected a value", 1, 1},
                      SyntaxCase{"BadEscape", R"("a\qb")", "invalid escape in a string", 1, 3},
                      SyntaxCase{"ShortUnicodeEscape", R"("\u12")", "invalid \\u escape in a string", 1, 2},
                      SyntaxCase{"LoneLowSurrogate", R"("\udc00")", "unpaired surrogate in a \\u escape", 1, 2},
                      SyntaxCase{"LoneHighSurrogate", R"(["x", "\ud800"])", "unpaired surrogate in a \\u escape", 1, 8},
                      SyntaxCase{"UnclosedString", "\"abc", "unexpected end of text inside a string", 1, 5},
                      SyntaxCase{"ControlCharacter", "\"a\x01\"", "control character inside a string", 1, 3},
                      SyntaxCase{"RawNewlineInString", "\"a\nb\"", "control character inside a string", 1, 3},
                      SyntaxCase{"InvalidUtf8InString", "[\"a\xFF\"]", "string is not valid UTF-8", 1, 2},
                      SyntaxCase{"InvalidByteOutside", "\xFF", "expected a value", 1, 1},
                      SyntaxCase{"LaterLine", "{\n  \"a\": 1,\n  \"b\": tru\n}", "expected a value", 3, 8},
                      // Columns count characters: the two bytes of "é" take one column.
                      SyntaxCase{"ColumnAfterMultiByte", "{\"\xC3\xA9\": x}", "expected a value", 1, 7},
                      SyntaxCase{"UnclosedArray", "[1, 2", "expected ',' or ']' in an array", 1, 6}),
    [](const auto& info) { return info.param.name; });

TEST(JsonDepth, ArraysAndObjectsNestAtMost127Levels) {
    const std::string deepest = std::string(127, '[') + std::string(127, ']');
    EXPECT_TRUE(parse(deepest).ok());

    const std::string too_deep = std::string(128, '[') + std::string(128, ']');
    Value value;
    Error error;
    ASSERT_FALSE(parse_detailed(too_deep, value, error));
    EXPECT_EQ(error.describe(), "nesting deeper than 127 levels at line 1 column 128");

    // Objects count as levels the same way.
    std::string mixed;
    for (int i = 0; i < 64; ++i) {
        mixed += "{\"k\":[";
    }
    EXPECT_FALSE(parse(mixed + std::string(64, ']')).ok());
}

TEST(JsonParse, KeepsMembersInOrderWithRepeatedKeys) {
    const auto value = parse(R"({"b": 1, "a": [true, null], "b": "x"})");
    ASSERT_TRUE(value.ok()) << value.error();
    ASSERT_EQ(value->kind, Kind::Object);
    ASSERT_EQ(value->members.size(), 3u);
    EXPECT_EQ(value->members[0].key, "b");
    EXPECT_EQ(value->members[1].key, "a");
    EXPECT_EQ(value->members[2].key, "b");
    EXPECT_EQ(value->members[2].value.text, "x");
    EXPECT_EQ(value->members[2].key_at, (Position{1, 29}));
    const Value& list = value->members[1].value;
    ASSERT_EQ(list.elements.size(), 2u);
    EXPECT_TRUE(list.elements[0].boolean);
    EXPECT_EQ(list.elements[1].kind, Kind::Null);
    EXPECT_EQ(list.elements[1].at, (Position{1, 22}));
}

TEST(JsonParse, NumbersKeepTheirLiteral) {
    const auto value = parse("[60, 60.0, 6e1, -0, 1E-3]");
    ASSERT_TRUE(value.ok()) << value.error();
    std::vector<std::string> literals;
    for (const Value& element : value->elements) {
        literals.push_back(element.text);
    }
    EXPECT_EQ(literals, (std::vector<std::string>{"60", "60.0", "6e1", "-0", "1E-3"}));
}

TEST(JsonParse, DecodesEscapesToUtf8) {
    const auto value = parse(R"("\u00e9\ud83d\ude00\n\/\"\\\t")");
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(value->text, "\xC3\xA9\xF0\x9F\x98\x80\n/\"\\\t");
}

}  // namespace
}  // namespace brickfire::json
