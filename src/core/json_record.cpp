/*
 * Holds the non-template half of the JSON record layer: converting single values, formatting
 * numbers and building error messages. The templates in the header pick a decoder by member type.
 * Each decoder first checks the value's kind, then converts the stored text and either delivers a
 * result or throws a DecodeFailure with the value's position, which `read` catches. The format
 * functions go the other way and produce the literals that `encode` stores.
 */
#include "src/core/json_record.hpp"

#include <charconv>
#include <cmath>
#include <system_error>

namespace brickfire::json {

namespace {

// Scalars are quoted with their content; arrays, objects and null are named by kind only, which
// keeps the message short.
std::string describe_found(const Value& value) {
    switch (value.kind) {
        case Kind::Number: return "the number " + value.text;
        case Kind::String: return "the string \"" + value.text + "\"";
        case Kind::Bool: return value.boolean ? "the boolean true" : "the boolean false";
        default: return std::string(describe_kind(value.kind));
    }
}

// Judges the spelling, not the value: 1.0 and 1e2 are whole numbers but still count as
// non-integers.
bool has_fraction_or_exponent(std::string_view literal) {
    return literal.find_first_of(".eE") != std::string_view::npos;
}

[[noreturn]] void fail_range(const Value& value, std::string_view type_name) {
    fail("the number " + value.text + " is out of range for " + std::string(type_name), value.at);
}

// A literal beyond the type's range is infinite when it is large and zero when it is tiny; only
// a negative exponent makes it tiny.
template <typename F>
F out_of_range_value(std::string_view literal) {
    const bool negative = !literal.empty() && literal.front() == '-';
    const size_t exponent = literal.find_first_of("eE");
    // For a double, 1e-400 gives 0 and -1e400 gives minus infinity. The sign is applied last, so
    // -1e-400 becomes -0.0.
    const bool tiny =
        exponent != std::string_view::npos && exponent + 1 < literal.size() && literal[exponent + 1] == '-';
    const F magnitude = tiny ? F{0} : std::numeric_limits<F>::infinity();
    return negative ? -magnitude : magnitude;
}

template <typename F>
F decode_floating(const Value& value, std::string_view type_name) {
    if (value.kind != Kind::Number) {
        fail_type(type_name, value);
    }
    const std::string& literal = value.text;
    F out{};
    const auto [end, status] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
    // std::from_chars leaves `out` unchanged in this case, so the replacement has to be worked out
    // from the literal itself.
    if (status == std::errc::result_out_of_range) {
        return out_of_range_value<F>(literal);
    }
    // Comparing `end` makes sure the whole literal was used, not just a valid beginning.
    if (status != std::errc{} || end != literal.data() + literal.size()) {
        fail_type(type_name, value);
    }
    return out;
}

}  // namespace

// The single throw that the other failure helpers and decoders here go through.
void fail(std::string message, Position at) { throw DecodeFailure{Error{std::move(message), at}}; }

void fail_type(std::string_view expected, const Value& found) {
    fail("expected " + std::string(expected) + ", found " + describe_found(found), found.at);
}

// The returned reference points into `value` and lives no longer than it does.
const std::vector<Value>& exact_array(const Value& value, size_t count, std::string_view what) {
    if (value.kind != Kind::Array) {
        fail_type(what, value);
    }
    if (value.elements.size() != count) {
        fail("expected " + std::string(what) + ", found an array of " + std::to_string(value.elements.size()) +
                 " values",
             value.at);
    }
    return value.elements;
}

namespace detail {

std::string expectation(std::string_view record_name) { return "struct " + std::string(record_name); }

void decode_bool(const Value& value, bool& out) {
    if (value.kind != Kind::Bool) {
        fail_type("a boolean", value);
    }
    out = value.boolean;
}

void decode_string(const Value& value, std::string& out) {
    if (value.kind != Kind::String) {
        fail_type("a string", value);
    }
    out = value.text;
}

// Parses at full 64-bit width and then applies the caller's bounds: 200 for a signed 8-bit field
// parses but exceeds 127, so it is reported as out of range. The caller narrows the result with a
// plain cast and relies on this check.
int64_t decode_signed(const Value& value, int64_t low, int64_t high, std::string_view type_name) {
    if (value.kind != Kind::Number || has_fraction_or_exponent(value.text)) {
        fail_type(type_name, value);
    }
    int64_t out = 0;
    const auto [end, status] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), out);
    if (status != std::errc{} || end != value.text.data() + value.text.size() || out < low || out > high) {
        fail_range(value, type_name);
    }
    return out;
}

uint64_t decode_unsigned(const Value& value, uint64_t high, std::string_view type_name) {
    if (value.kind != Kind::Number || has_fraction_or_exponent(value.text)) {
        fail_type(type_name, value);
    }
    std::string_view digits = value.text;
    // std::from_chars accepts no minus sign for unsigned types, so negative literals are settled
    // here. This way -5 is reported as out of range, not as a wrong type.
    if (digits.front() == '-') {
        // "-0" is zero; any other negative number is out of range.
        if (digits.find_first_not_of('0', 1) != std::string_view::npos) {
            fail_range(value, type_name);
        }
        return 0;
    }
    uint64_t out = 0;
    const auto [end, status] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (status != std::errc{} || end != digits.data() + digits.size() || out > high) {
        fail_range(value, type_name);
    }
    return out;
}

float decode_f32(const Value& value) { return decode_floating<float>(value, "a 32-bit float"); }

double decode_f64(const Value& value) { return decode_floating<double>(value, "a 64-bit float"); }

// The match is exact, including case. The caller casts the index straight to the enumeration, so
// the names must be listed in the order of the values 0, 1, 2 and so on.
size_t decode_enum_index(const Value& value, std::span<const std::string_view> names) {
    if (value.kind != Kind::String) {
        fail_type("variant identifier", value);
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == value.text) {
            return i;
        }
    }
    std::string accepted;
    for (const std::string_view name : names) {
        accepted += (accepted.empty() ? "`" : ", `") + std::string(name) + "`";
    }
    fail("unknown variant `" + value.text + "`, expected one of " + accepted, value.at);
}

std::string format_integer(int64_t value) { return std::to_string(value); }

std::string format_integer(uint64_t value) { return std::to_string(value); }

std::string format_float(double value, bool single_precision) {
    // The caller, `encode`, compares with this exact text to write a JSON null instead of a
    // number.
    if (!std::isfinite(value)) {
        return "null";  // JSON has no infinities or NaN
    }
    // The shortest form of a double needs at most 24 characters, so the conversion can't run out
    // of room. A float is narrowed back first: 0.1f prints as 0.1, but as a double it would print
    // 0.10000000149011612.
    char buffer[64];
    const auto result = single_precision ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(value))
                                         : std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // Shortest form that reads back to the same value; whole numbers keep a ".0" so that they read
    // as floats, not integers ("80.0").
    if (text.find_first_of(".e") == std::string::npos) {
        // Text such as 1e+22 doesn't get here: its exponent already marks it as a float, and a
        // ".0" after it would break the number.
        text += ".0";
    }
    return text;
}

}  // namespace detail

}  // namespace brickfire::json
