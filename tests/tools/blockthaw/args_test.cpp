/*
 * Checks two argument helpers against tables of inputs: parse_u64, which gives a number or a
 * ParseError, and is_valid_utf8, which gives a yes or no. The loops use EXPECT, so one wrong row
 * does not hide those after it. Each failure prints the text that caused it.
 */
#include "tools/blockthaw/args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace blockthaw {
namespace {

TEST(ParseU64, AcceptsAPlusAndDigitsOnly) {
    struct Case {
        std::string text;
        std::variant<std::uint64_t, ParseError> expected;
    };
    // 18446744073709551615 is the largest 64-bit value, so one more must report overflow instead
    // of wrapping to 0. A lone plus is a wrong digit, not an empty text.
    const std::vector<Case> cases{
        {"0", 0u},
        {"+12", 12u},
        {"0004096", 4096u},
        {"18446744073709551615", 18446744073709551615u},
        {"", ParseError::empty},
        {"+", ParseError::invalid_digit},
        {"++1", ParseError::invalid_digit},
        {"-0", ParseError::invalid_digit},
        {"12 ", ParseError::invalid_digit},
        {"1e3", ParseError::invalid_digit},
        {"18446744073709551616", ParseError::overflow},
        {"99999999999999999999999", ParseError::overflow},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_u64(c.text), c.expected) << '"' << c.text << '"';
}

TEST(IsValidUtf8, RejectsMalformedSequences) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The last row passes its length because a plain literal would end at the NUL.
    const std::vector<Case> cases{
        {"", true},
        {"plain/path.bc6h", true},
        {"gr\xc3\xbc\xc3\x9f", true},    // two-byte
        {"\xe2\x82\xac", true},          // three-byte
        {"\xf0\x9f\x98\x80", true},      // four-byte
        {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
        {"\xff", false},                 // never a lead byte
        {"\x80", false},                 // stray continuation
        {"\xc3", false},                 // truncated
        {"\xc0\xaf", false},             // overlong '/'
        {"\xe0\x80\xaf", false},         // overlong three-byte
        {"\xed\xa0\x80", false},         // surrogate
        {"\xf4\x90\x80\x80", false},     // past U+10FFFF
        {std::string("a\0b", 3), true},  // NUL is a code point
    };
    // PrintToString escapes unprintable bytes, which keeps malformed rows readable in the log.
    for (const Case& c : cases) EXPECT_EQ(is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace blockthaw
