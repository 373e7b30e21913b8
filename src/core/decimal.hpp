#pragma once
// Strict decimal numbers in text that is not a JSON number: object keys that stand for numbers
// ("3" in {"3": ...}), the digits of names such as "Weapon12", and numbers of switches.

#include <charconv>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

namespace brickfire {

// The value of `text` when it is an optional sign then decimal digits only, within the range of
// `Int`; a signed type takes "+" or "-", an unsigned type only "+". None for anything else,
// including an empty text, a sign alone, blanks or a value out of range.
template <std::integral Int>
std::optional<Int> parse_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || (std::is_signed_v<Int> && text.front() == '-'))) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    uint64_t magnitude = 0;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (status != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if (!negative) {
        return std::in_range<Int>(magnitude) ? std::optional<Int>(static_cast<Int>(magnitude)) : std::nullopt;
    }
    // The magnitude of the most negative value is one more than the largest value.
    const auto largest_magnitude = static_cast<uint64_t>(std::numeric_limits<Int>::max()) + 1;
    if (magnitude > largest_magnitude) {
        return std::nullopt;
    }
    return static_cast<Int>(-static_cast<int64_t>(magnitude - 1) - 1);
}

// The 32-bit float that the whole of `text` writes (an optional sign, decimal or exponent form,
// "inf", "nan"); none for anything else, blanks included, and for a value beyond the float range.
inline std::optional<float> parse_float(std::string_view text) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
        text.remove_prefix(1);
    }
    float value = 0.0f;
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || status != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace brickfire
