#pragma once
// The written form of the program's JSON files.

#include <string>

#include "src/core/json_record.hpp"
#include "src/core/json_value.hpp"

namespace brickfire::json {

// Pretty-printed text: "{" or "[" ends its line, each member or element on a line of its own
// indented two spaces per level, a colon and one blank between key and value, commas at line
// ends, the closing bracket on a line of its own; an empty object is "{}" and an empty array
// "[]". Object members keep their order. No newline follows the last bracket.
std::string write_pretty(const Value& value);

// The file text of `value` (a record, a table, a list ...): its fields in declared order.
template <typename M>
std::string write(const M& value) {
    return write_pretty(encode(value));
}

}  // namespace brickfire::json
