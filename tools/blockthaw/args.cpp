/*
 * Walks text byte by byte without allocating: is_valid_utf8 steps from one sequence to the next by
 * the length sequence_length returns, while parse_u64 hands back either a value or an error that
 * describe can name.
 */
#include "tools/blockthaw/args.hpp"

namespace blockthaw {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Length of the UTF-8 sequence starting at text[i], or 0 when it is malformed.
std::size_t sequence_length(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length;
    // The narrowed bounds apply to the second byte alone; E0 80 fails, for instance, because 0x80
    // is below 0xA0.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return 0;
    }
    // Must come before byte(1), which has no bounds check of its own. The caller keeps i below the
    // size, so the subtraction cannot wrap.
    if (text.size() - i < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!is_continuation(byte(k))) return 0;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::variant<std::uint64_t, ParseError> parse_u64(std::string_view text) {
    if (text.empty()) return ParseError::empty;
    // Drops one sign only: "++5" fails at the second plus, and a lone "+" gives invalid_digit
    // rather than empty.
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return ParseError::invalid_digit;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return ParseError::invalid_digit;
        // 18446744073709551616 fails at its last digit: 1844674407370955161 * 10 still fits, but
        // adding 6 passes the 64-bit maximum.
        if (__builtin_mul_overflow(value, std::uint64_t{10}, &value) ||
            __builtin_add_overflow(value, static_cast<std::uint64_t>(c - '0'), &value)) {
            return ParseError::overflow;
        }
    }
    return value;
}

const char* describe(ParseError error) {
    switch (error) {
        case ParseError::empty: return "empty";
        case ParseError::invalid_digit: return "invalid digit";
        case ParseError::overflow: return "overflow";
    }
    return "unknown";
}

}  // namespace blockthaw
