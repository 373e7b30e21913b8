/*
 * Tests three ways of handling UTF-8: a yes-or-no check, a repair that puts replacement characters
 * in place of bad bytes, and a decoder for the first sequence. They must agree on what is well
 * formed, refusing overlong forms, surrogates, values past U+10FFFF and truncated sequences.
 * Inputs are given as raw bytes, mostly at the edges of each rule.
 */
#include "engine/base/utf8.hpp"

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Utf8Case {
    const char* label;
    // A std::string rather than a C string, so a case can contain a nul byte.
    std::string bytes;
    bool valid;
};

class Utf8Validation : public ::testing::TestWithParam<Utf8Case> {};

// Each case runs alone and between plain text. Embedded, a truncated sequence is followed by a
// space instead of the end, which exercises the other way it can be cut short.
TEST_P(Utf8Validation, AcceptsOnlyWellFormedText) {
    const Utf8Case& c = GetParam();
    EXPECT_EQ(engine::is_valid_utf8(c.bytes), c.valid) << c.label;
    // The verdict must not depend on where the sequence sits in the text.
    EXPECT_EQ(engine::is_valid_utf8("ok " + c.bytes + " ok"), c.valid) << c.label << " (embedded)";
}

// The cases pair the last accepted value with the first refused one where a rule changes, such as
// the highest four-byte sequence against the one just past U+10FFFF.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Validation,
    ::testing::Values(
        Utf8Case{"empty", "", true}, Utf8Case{"ascii", "Brickfire 1.0", true},
        Utf8Case{"nul byte", std::string("a\0b", 3), true}, Utf8Case{"two byte lowest", "\xC2\x80", true},
        Utf8Case{"two byte highest", "\xDF\xBF", true}, Utf8Case{"three byte lowest", "\xE0\xA0\x80", true},
        Utf8Case{"three byte below surrogates", "\xED\x9F\xBF", true},
        Utf8Case{"three byte above surrogates", "\xEE\x80\x80", true},
        Utf8Case{"three byte highest", "\xEF\xBF\xBF", true}, Utf8Case{"four byte lowest", "\xF0\x90\x80\x80", true},
        Utf8Case{"four byte highest", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"overlong slash two bytes", "\xC0\xAF", false}, Utf8Case{"overlong nul", "\xC0\x80", false},
        Utf8Case{"overlong two byte max", "\xC1\xBF", false}, Utf8Case{"overlong three bytes", "\xE0\x80\xAF", false},
        Utf8Case{"overlong three byte max", "\xE0\x9F\xBF", false},
        Utf8Case{"overlong four bytes", "\xF0\x80\x80\xAF", false},
        Utf8Case{"overlong four byte max", "\xF0\x8F\xBF\xBF", false},
        Utf8Case{"first high surrogate", "\xED\xA0\x80", false}, Utf8Case{"last low surrogate", "\xED\xBF\xBF", false},
        Utf8Case{"surrogate pair as two", "\xED\xA0\xBD\xED\xB8\x80", false},
        Utf8Case{"just past U+10FFFF", "\xF4\x90\x80\x80", false}, Utf8Case{"lead F5", "\xF5\x80\x80\x80", false},
        Utf8Case{"lead F8 five bytes", "\xF8\x88\x80\x80\x80", false}, Utf8Case{"lead FF", "\xFF", false},
        Utf8Case{"lone continuation", "\x80", false}, Utf8Case{"truncated two", "\xC3", false},
        Utf8Case{"truncated three", "\xE2\x82", false}, Utf8Case{"truncated four", "\xF0\x9F\x98", false},
        Utf8Case{"ascii inside sequence", "\xE2\x41\xAC", false},
        Utf8Case{"new lead inside sequence", "\xF0\x9F\xC3\xA9", false}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) {
        // Test names allow only letters, digits and underscores, so "nul byte" becomes "nul_byte".
        // Labels must stay distinct after this replacement.
        std::string name;
        for (const char* p = info.param.label; *p != '\0'; ++p) {
            // The cast matters because isalnum is undefined for negative char values.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

TEST(Utf8Validation, TruncationAtTheVeryEndOfALongText) {
    std::string text(1000, 'a');
    text += "\xF0\x9F\x98\x80";
    EXPECT_TRUE(engine::is_valid_utf8(text));
    // Leaves 1003 bytes, the last three being an unfinished four-byte sequence, so a fast path for
    // plain text must still check the tail.
    text.pop_back();
    EXPECT_FALSE(engine::is_valid_utf8(text));
    // A view that ends inside a sequence must not read past its end.
    std::string full = "ab\xC3\xA9";
    // The view holds "ab" and a lead byte, while the matching continuation byte sits right behind
    // it in memory. Reading one byte too far would therefore wrongly accept the text.
    EXPECT_FALSE(engine::is_valid_utf8(std::string_view(full).substr(0, 3)));
}

// A well-formed start that is cut short becomes one replacement, while bytes that cannot start or
// continue a sequence are replaced one by one. Valid text passes through unchanged.
TEST(LossyUtf8, ReplacesEachInvalidSequence) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"a\xffz", "a\xEF\xBF\xBDz"},
        {"\xe2\x82z", "\xEF\xBF\xBDz"},                            // truncated three-byte sequence: one replacement
        {"\xc0\xaf", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong form: each byte
        {"\xed\xa0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
        {"\xe2\x82", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::lossy_utf8(c.bytes), c.text);
    }
}

// Invalid input gives U+FFFD and the length of the bad part, at least 1 in these cases, so a
// caller can step over it and go on. The lengths follow the same grouping as the lossy repair: 2
// for a cut three-byte sequence, 1 for an overlong lead.
TEST(DecodeUtf8, GivesTheCodePointAndLengthOfTheFirstSequence) {
    struct Case {
        std::string bytes;
        char32_t code;
        size_t length;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"A rest", U'A', 1, true},          {"\xC2\xA0x", 0xA0, 2, true},
        {"\xE3\x80\x80", 0x3000, 3, true},  {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
        {"\xE2\x82z", 0xFFFD, 2, false},  // cut short: its well-formed start
        {"\xC0\xA0", 0xFFFD, 1, false},   // overlong space
        {"\xED\xA0\x80", 0xFFFD, 1, false}, {"\x80", 0xFFFD, 1, false},
        {"\xF0\x9F\x98", 0xFFFD, 3, false},
    };
    for (const Case& c : cases) {
        const engine::Utf8Sequence sequence = engine::decode_utf8(c.bytes);
        // Prints the bytes in escaped form, since the invalid ones could not be read in a failure
        // message.
        EXPECT_EQ(sequence.code, c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(sequence.length, c.length) << testing::PrintToString(c.bytes);
        EXPECT_EQ(sequence.valid, c.valid) << testing::PrintToString(c.bytes);
    }
}

}  // namespace
