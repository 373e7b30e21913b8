/*
 * Reads JSON text into a tree of values by recursive descent, in one forward pass over a string
 * view. Control goes from `document` through `parse_value` to the readers for each kind of value,
 * and arrays and objects call `parse_value` again for what they hold. The readers share the cursor
 * `pos_`: a value reader starts on the value's first character and leaves the cursor just past its
 * last. A syntax error is thrown from wherever it is found, so no reader has to return a status,
 * and the public functions turn it into an error result.
 */
#include "src/core/json_value.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "engine/base/utf8.hpp"

namespace brickfire::json {

namespace {

// Thrown inside the parser only; `parse_detailed` turns it into an `Error`.
struct Failure {
    Error error;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Yields 0 to 15, or -1 for a character that is not a hex digit; both cases of a letter count, so
// 'b' and 'B' give 11.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Picks the shortest UTF-8 form by the size of `code`, then splits the bits into groups of six
// from the top. U+00E9 takes the two-byte branch: 0xC0 | 3 is 0xC3 and 0x80 | 0x29 is 0xA9.
// Surrogate values are not checked here; `parse_unicode_escape` rejects or joins them first.
void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Good for one text, since nothing resets the cursor. It keeps only a view, so the characters must
// outlive the parser; the values it returns own their strings.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    Value document() {
        skip_whitespace();
        Value value = parse_value(0);
        skip_whitespace();
        if (pos_ < text_.size()) {
            fail("trailing characters after the value");
        }
        return value;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    // Line and column are advanced lazily up to `tracked_`: positions are asked in file order.
    size_t tracked_ = 0;
    // Position of the byte at `tracked_`; the two must change together, or later positions drift.
    Position tracked_at_;
    std::vector<std::vector<Value>> elements_;  // per depth, the array being read there
    std::vector<std::vector<Member>> members_;  // per depth, the object being read there

    // Walks only the bytes between the last position asked for and the cursor, so asking for every
    // value and key still costs one pass over the text. It cannot step back: a caller that wants
    // to report an earlier spot has to save the position before moving on, as `parse_string` and
    // `parse_escape` do. In "é1" the '1' is at column 2, because the second byte of 'é' adds
    // nothing.
    Position here() {
        const size_t end = std::min(pos_, text_.size());
        Position at = tracked_at_;
        for (size_t i = tracked_; i < end; ++i) {
            const auto byte = static_cast<unsigned char>(text_[i]);
            if (byte == '\n') {
                ++at.line;
                at.column = 1;
            } else if ((byte & 0xC0) != 0x80) {  // continuation bytes share their character's column
                ++at.column;
            }
        }
        tracked_ = std::max(tracked_, end);
        tracked_at_ = at;
        return at;
    }

    [[noreturn]] void fail(std::string message) { fail_at(std::move(message), here()); }
    [[noreturn]] static void fail_at(std::string message, Position at) { throw Failure{Error{std::move(message), at}}; }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }

    void skip_whitespace() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) {
            ++pos_;
        }
    }

    // The position is taken before the value is read, because afterwards the cursor stands past
    // its end. The factories such as `Value::array` leave `at` at its default, so this is where a
    // value gets its place. Callers skip whitespace first.
    Value parse_value(int depth) {
        if (at_end()) {
            fail("unexpected end of text, expected a value");
        }
        const Position at = here();
        Value value = parse_bare_value(depth);
        value.at = at;
        return value;
    }

    // The first character alone decides the kind. `peek` does no bounds check, so the end of the
    // text must be ruled out before this call. Only brackets raise the depth: the outermost array
    // or object has depth 1, and a string inside it adds no level.
    Value parse_bare_value(int depth) {
        switch (peek()) {
            case '{': return parse_object(depth + 1);
            case '[': return parse_array(depth + 1);
            case '"': return Value::string(parse_string());
            case 't': return parse_literal("true", Value::of_bool(true));
            case 'f': return parse_literal("false", Value::of_bool(false));
            case 'n': return parse_literal("null", Value::null());
            default:
                if (peek() == '-' || is_digit(peek())) {
                    return Value::number(parse_number());
                }
                fail("expected a value");
        }
    }

    // `substr` shortens at the end of the text, so a cut-off "tru" simply compares unequal. What
    // follows the word is left to the caller: "truex" matches here and then fails on the 'x'.
    Value parse_literal(std::string_view word, Value value) {
        if (text_.substr(pos_, word.size()) != word) {
            fail("expected a value");
        }
        pos_ += word.size();
        return value;
    }

    // Steps over the opening bracket and the whitespace after it. The depth is tested before the
    // cursor moves, so the error points at the bracket that is one too many: depth 127 passes and
    // 128 fails. The limit also bounds the recursion of the parser.
    void enter(int depth) {
        if (depth > max_depth) {
            fail("nesting deeper than 127 levels");
        }
        ++pos_;
        skip_whitespace();
    }

    // Items are gathered in a list kept per depth and reused, then moved once into a list of
    // their exact count: no value is moved again as a list grows.
    template <typename Item>
    static std::vector<Item>& scratch(std::vector<std::vector<Item>>& lists, int depth) {
        // Growing the outer list can move the inner ones, so a reference returned here must not be
        // kept across the parsing of a nested value.
        if (lists.size() <= static_cast<size_t>(depth)) {
            lists.resize(static_cast<size_t>(depth) + 1);
        }
        return lists[static_cast<size_t>(depth)];
    }

    // Leaves the list for this depth empty but with its capacity, ready for the next container at
    // the same depth. In [[1],[2]] both inner arrays gather at depth 2, one after the other, and
    // the clear keeps the 1 out of the second.
    template <typename Item>
    static std::vector<Item> take(std::vector<Item>& gathered) {
        std::vector<Item> items(std::make_move_iterator(gathered.begin()), std::make_move_iterator(gathered.end()));
        gathered.clear();
        return items;
    }

    Value parse_array(int depth) {
        enter(depth);
        parse_sequence(']', "expected ',' or ']' in an array", [&] {
            Value element = parse_value(depth);  // may grow `elements_` for deeper arrays
            scratch(elements_, depth).push_back(std::move(element));
        });
        return Value::array(take(scratch(elements_, depth)));
    }

    // Members are appended as they come, with no look at earlier keys, so a repeated key yields
    // two entries.
    Value parse_object(int depth) {
        enter(depth);
        parse_sequence('}', "expected ',' or '}' in an object", [&] {
            Member member = parse_member(depth);  // may grow `members_` for deeper objects
            scratch(members_, depth).push_back(std::move(member));
        });
        return Value::object(take(scratch(members_, depth)));
    }

    // Items separated by commas up to `close`; the opening bracket is already consumed.
    template <typename ParseItem>
    void parse_sequence(char close, const char* missing_separator, ParseItem parse_item) {
        // An empty container ends here; this is the only place where the closing bracket may come
        // without an item before it.
        if (!at_end() && peek() == close) {
            ++pos_;
            return;
        }
        // After a comma the loop goes straight back to reading an item, so "[1,]" fails in
        // `parse_value`, which finds ']' where a value must start.
        while (true) {
            parse_item();
            skip_whitespace();
            if (!at_end() && peek() == ',') {
                ++pos_;
                skip_whitespace();
            } else if (!at_end() && peek() == close) {
                ++pos_;
                return;
            } else {
                fail(missing_separator);
            }
        }
    }

    // Checks for the opening quote itself because `parse_string` steps over its first character
    // without looking at it. The value gets the depth of the object, and any bracket in it adds
    // the next level.
    Member parse_member(int depth) {
        if (at_end() || peek() != '"') {
            fail("expected a key in double quotes");
        }
        Member member;
        member.key_at = here();
        member.key = parse_string();
        skip_whitespace();
        if (at_end() || peek() != ':') {
            fail("expected ':' after a key");
        }
        ++pos_;
        skip_whitespace();
        member.value = parse_value(depth);
        return member;
    }

    // Checks the JSON number grammar but converts nothing: the result is the exact slice of the
    // text, so no precision is lost and "1.50" stays "1.50".
    std::string parse_number() {
        const size_t start = pos_;
        if (peek() == '-') {
            ++pos_;
        }
        if (at_end() || !is_digit(peek())) {
            fail("invalid number");
        }
        // A leading zero ends the integer part. In "012" the literal is "0", and the caller then
        // fails on the '1' as something that is neither separator nor end.
        if (peek() == '0') {
            ++pos_;
        } else {
            skip_digits();
        }
        if (!at_end() && peek() == '.') {
            ++pos_;
            require_digits();
        }
        if (!at_end() && (peek() == 'e' || peek() == 'E')) {
            ++pos_;
            if (!at_end() && (peek() == '+' || peek() == '-')) {
                ++pos_;
            }
            require_digits();
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    void skip_digits() {
        while (!at_end() && is_digit(peek())) {
            ++pos_;
        }
    }

    // For the places where the grammar demands at least one digit, after the point and after the
    // exponent, so "1." and "1e+" are rejected.
    void require_digits() {
        if (at_end() || !is_digit(peek())) {
            fail("invalid number");
        }
        skip_digits();
    }

    std::string parse_string() {
        const Position start = here();
        ++pos_;  // opening quote
        std::string out;
        while (true) {
            if (at_end()) {
                fail("unexpected end of text inside a string");
            }
            const char c = peek();
            if (c == '"') {
                ++pos_;
                break;
            }
            // The cast matters where `char` is signed: bytes of 0x80 and up would be negative
            // there and count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("control character inside a string");
            }
            if (c == '\\') {
                parse_escape(out);
            } else {
                out += c;
                ++pos_;
            }
        }
        // Checked once on the decoded text, when raw bytes and escapes have been put together. The
        // error names the opening quote, not the faulty byte.
        if (!engine::is_valid_utf8(out)) {
            fail_at("string is not valid UTF-8", start);
        }
        return out;
    }

    // Starts on the backslash and saves its position, so a bad escape is reported where it begins,
    // however far the cursor has moved by then.
    void parse_escape(std::string& out) {
        const Position at = here();
        ++pos_;
        if (at_end()) {
            fail("unexpected end of text inside a string");
        }
        const char c = peek();
        ++pos_;
        switch (c) {
            case '"': out += '"'; return;
            case '\\': out += '\\'; return;
            case '/': out += '/'; return;
            case 'b': out += '\b'; return;
            case 'f': out += '\f'; return;
            case 'n': out += '\n'; return;
            case 'r': out += '\r'; return;
            case 't': out += '\t'; return;
            case 'u': append_utf8(out, parse_unicode_escape(at)); return;
            default: fail_at("invalid escape in a string", at);
        }
    }

    uint32_t parse_hex4(Position escape_at) {
        uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            // The end of the text counts as a bad digit, which also keeps `peek` inside the view.
            const int digit = at_end() ? -1 : hex_digit(peek());
            if (digit < 0) {
                fail_at("invalid \\u escape in a string", escape_at);
            }
            code = code * 16 + static_cast<uint32_t>(digit);
            ++pos_;
        }
        return code;
    }

    // After "\u": one code point, joining a surrogate pair written as two escapes.
    uint32_t parse_unicode_escape(Position escape_at) {
        const uint32_t first = parse_hex4(escape_at);
        // A low surrogate has meaning only after a high one, so it cannot come first.
        if (first >= 0xDC00 && first <= 0xDFFF) {
            fail_at("unpaired surrogate in a \\u escape", escape_at);
        }
        if (first < 0xD800 || first > 0xDBFF) {
            return first;
        }
        if (text_.substr(pos_, 2) != "\\u") {
            fail_at("unpaired surrogate in a \\u escape", escape_at);
        }
        pos_ += 2;
        const uint32_t second = parse_hex4(escape_at);
        if (second < 0xDC00 || second > 0xDFFF) {
            fail_at("unpaired surrogate in a \\u escape", escape_at);
        }
        return 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00);
    }
};

}  // namespace

Value Value::of_bool(bool b) {
    Value value;
    value.kind = Kind::Bool;
    value.boolean = b;
    return value;
}

Value Value::number(std::string literal) {
    Value value;
    value.kind = Kind::Number;
    value.text = std::move(literal);
    return value;
}

Value Value::string(std::string contents) {
    Value value;
    value.kind = Kind::String;
    value.text = std::move(contents);
    return value;
}

Value Value::array(std::vector<Value> elements) {
    Value value;
    value.kind = Kind::Array;
    value.elements = std::move(elements);
    return value;
}

Value Value::object(std::vector<Member> members) {
    Value value;
    value.kind = Kind::Object;
    value.members = std::move(members);
    return value;
}

std::string Error::describe() const {
    return message + " at line " + std::to_string(at.line) + " column " + std::to_string(at.column);
}

// `out` is assigned only after the whole text has been read, so a failed parse leaves it as it
// was; `error` is likewise written only on failure. Only `Failure` is caught: other exceptions,
// such as running out of memory, pass through to the caller.
bool parse_detailed(std::string_view text, Value& out, Error& error) {
    try {
        out = Parser(text).document();
        return true;
    } catch (const Failure& failure) {
        error = failure.error;
        return false;
    }
}

engine::Result<Value> parse(std::string_view text) {
    Value value;
    Error error;
    if (!parse_detailed(text, value, error)) {
        return engine::Error{error.describe()};
    }
    return value;
}

std::string_view describe_kind(Kind kind) {
    switch (kind) {
        case Kind::Null: return "null";
        case Kind::Bool: return "a boolean";
        case Kind::Number: return "a number";
        case Kind::String: return "a string";
        case Kind::Array: return "an array";
        case Kind::Object: return "an object";
    }
    // Reached only when `kind` holds a number outside the enumeration.
    return "a value";
}

}  // namespace brickfire::json
