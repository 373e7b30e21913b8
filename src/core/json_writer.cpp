/*
 * Turns a tree of values into indented JSON text. `write_value` chooses by kind, and the array and
 * object writers call it back for their contents with a depth one higher, all appending to the
 * same output string. Source positions in the tree are ignored.
 */
#include "src/core/json_writer.hpp"

namespace brickfire::json {

namespace {

void write_string(std::string& out, const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                // Without the cast, bytes of 0x80 and up would be negative where `char` is signed
                // and would be escaped by mistake.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Declared ahead because it and the two container writers call each other.
void write_value(std::string& out, const Value& value, int depth);

void new_line(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

void write_array(std::string& out, const Value& value, int depth) {
    if (value.elements.empty()) {
        out += "[]";
        return;
    }
    out += '[';
    for (size_t i = 0; i < value.elements.size(); ++i) {
        // The comma goes out before the line break of the next element, which puts it at the end
        // of the previous line and leaves none after the last.
        out += i == 0 ? "" : ",";
        new_line(out, depth + 1);
        write_value(out, value.elements[i], depth + 1);
    }
    new_line(out, depth);
    out += ']';
}

void write_object(std::string& out, const Value& value, int depth) {
    if (value.members.empty()) {
        out += "{}";
        return;
    }
    out += '{';
    for (size_t i = 0; i < value.members.size(); ++i) {
        out += i == 0 ? "" : ",";
        new_line(out, depth + 1);
        write_string(out, value.members[i].key);
        out += ": ";
        write_value(out, value.members[i].value, depth + 1);
    }
    new_line(out, depth);
    out += '}';
}

void write_value(std::string& out, const Value& value, int depth) {
    switch (value.kind) {
        case Kind::Null: out += "null"; break;
        case Kind::Bool: out += value.boolean ? "true" : "false"; break;
        // The literal is written unchanged and unchecked, so whoever builds a number must supply
        // valid JSON number text.
        case Kind::Number: out += value.text; break;
        case Kind::String: write_string(out, value.text); break;
        case Kind::Array: write_array(out, value, depth); break;
        case Kind::Object: write_object(out, value, depth); break;
    }
}

}  // namespace

std::string write_pretty(const Value& value) {
    std::string out;
    write_value(out, value, 0);
    return out;
}

}  // namespace brickfire::json
