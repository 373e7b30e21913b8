#pragma once
// Checks on command-line words: UTF-8 validity and unsigned decimal numbers.

#include <cstdint>
#include <string_view>
#include <variant>

namespace blockthaw {

// True when text is well-formed UTF-8 (no overlong forms, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view text);

enum class ParseError { empty, invalid_digit, overflow };

// Reads an unsigned 64-bit decimal: an optional leading "+", then one or more digits only.
std::variant<std::uint64_t, ParseError> parse_u64(std::string_view text);

// A short description of the error: "empty", "invalid digit" or "overflow".
const char* describe(ParseError error);

}  // namespace blockthaw
