#pragma once
// The parsed form of one JSON text: a tree of values that remembers where each value and key
// stood, and keeps an object's members in file order with repeated keys intact, so that record
// readers can reject a repeated field while tables let the later entry win.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"

namespace brickfire::json {

// 1-based line and column; the column counts characters (code points), not bytes.
struct Position {
    uint32_t line = 1;
    uint32_t column = 1;
    bool operator==(const Position&) const = default;
};

// Arrays and objects may nest this deep; one level more is an error.
inline constexpr int max_depth = 127;

enum class Kind { Null, Bool, Number, String, Array, Object };

struct Member;

struct Value {
    Kind kind = Kind::Null;
    Position at;
    bool boolean = false;
    // A number's literal as written (so integers are told apart from "60.0" and "6e1"), or a
    // string's decoded contents.
    std::string text;
    std::vector<Value> elements;  // Array
    std::vector<Member> members;  // Object, in file order

    static Value null();
    static Value of_bool(bool b);
    static Value number(std::string literal);
    static Value string(std::string contents);
    static Value array(std::vector<Value> elements);
    static Value array();
    static Value object(std::vector<Member> members);
    static Value object();
};

struct Member {
    std::string key;
    Position key_at;
    Value value;
};

// Defined once `Member` is complete: making or dropping a `Value` destroys its member list.
inline Value Value::null() { return Value{}; }
inline Value Value::array() { return array(std::vector<Value>{}); }
inline Value Value::object() { return object(std::vector<Member>{}); }

// A reading failure: what went wrong and where.
struct Error {
    std::string message;
    Position at;
    // "<message> at line <l> column <c>", the form used in log lines.
    std::string describe() const;
};

// Parses `text` as exactly one JSON value (only whitespace may follow). The text must be UTF-8.
// The error's reason is `Error::describe()`; use `parse_detailed` to get the position apart.
engine::Result<Value> parse(std::string_view text);

// As `parse`, but reports the structured error through `error` and returns false on failure.
bool parse_detailed(std::string_view text, Value& out, Error& error);

// Human name of a value's shape ("a string", "null", "an array" ...), for error messages.
std::string_view describe_kind(Kind kind);

}  // namespace brickfire::json
