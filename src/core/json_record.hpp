#pragma once
// Typed reading and writing of JSON records. A record is a plain struct that lists its fields
// once, in declaration order, with a free function found by argument-dependent lookup:
//
//   void describe(json::Fields<Scene>& f) {
//       f.name = "Scene";                       // errors then say "expected struct Scene"
//       f.field("short", &Scene::short_name, json::required);
//   }
//
// The same list drives reading (strict rules below) and writing (keys in that order).
// Reading rules: keys match exactly; keys that are no field are skipped; a field given twice,
// a value of the wrong type, an integer written with a point or exponent or out of its type's
// range, or a missing required field fails the whole value. Tables (maps) keep the last of a
// repeated key. A record may also be given as an array of its field values in declared order.

#include <array>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/base/fs.hpp"
#include "engine/base/result.hpp"
#include "src/core/decimal.hpp"
#include "src/core/json_value.hpp"

namespace brickfire::json {

// Required: absence is an error naming the field. Optional: the member is a std::optional;
// absent or null both mean none. Defaulted: absence keeps the value the struct starts with.
enum class FieldKind { required, optional, defaulted };
struct Required {};
struct Optional {};
struct Defaulted {};
inline constexpr Required required{};
inline constexpr Optional optional{};
inline constexpr Defaulted defaulted{};

// Thrown by the decoding steps below and turned into an `Error` by `read`; it never leaves
// this layer's public reading functions.
struct DecodeFailure {
    Error error;
};
[[noreturn]] void fail(std::string message, Position at);
[[noreturn]] void fail_type(std::string_view expected, const Value& found);
// The elements of an array that must hold exactly `count` values; anything else fails, naming
// `what` was expected.
const std::vector<Value>& exact_array(const Value& value, size_t count, std::string_view what);

template <typename T>
struct Fields;

namespace detail {

template <typename T>
struct is_optional : std::false_type {};
template <typename T>
struct is_optional<std::optional<T>> : std::true_type {};

template <typename T>
struct is_array : std::false_type {};
template <typename T, size_t N>
struct is_array<std::array<T, N>> : std::true_type {};

template <typename T>
struct is_vector : std::false_type {};
template <typename T>
struct is_vector<std::vector<T>> : std::true_type {};

template <typename T>
struct is_map : std::false_type {};
template <typename K, typename V, typename C, typename A>
struct is_map<std::map<K, V, C, A>> : std::true_type {};
template <typename K, typename V, typename H, typename E, typename A>
struct is_map<std::unordered_map<K, V, H, E, A>> : std::true_type {};

}  // namespace detail

// A struct with a `describe(Fields<T>&)` found by argument-dependent lookup.
template <typename T>
concept Record = std::is_class_v<T> && requires(Fields<T>& fields) {
    describe(fields);
};

// An enumeration read and written by name: `enum_names(E{})`, found by argument-dependent lookup,
// gives the names of the values 0, 1, 2 ... in order.
template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
    { enum_names(e) } -> std::convertible_to<std::span<const std::string_view>>;
};

template <typename M>
void decode(const Value& value, M& out);
template <typename M>
Value encode(const M& value);

template <typename T>
struct Fields {
    struct Entry {
        std::string_view key;
        FieldKind kind;
        std::function<void(const Value&, T&)> read;
        std::function<Value(const T&)> write;
    };

    // The record's expectation name without the "struct " in front.
    std::string_view name;
    std::vector<Entry> entries;

    template <typename M>
    void field(std::string_view key, M T::*member, Required) {
        add(key, FieldKind::required, member);
    }
    template <typename M>
    void field(std::string_view key, M T::*member, Optional) {
        static_assert(detail::is_optional<M>::value, "an optional field needs a std::optional member");
        add(key, FieldKind::optional, member);
    }
    template <typename M>
    void field(std::string_view key, M T::*member, Defaulted) {
        add(key, FieldKind::defaulted, member);
    }

private:
    template <typename M>
    void add(std::string_view key, FieldKind kind, M T::*member) {
        entries.push_back(Entry{key, kind, [member](const Value& v, T& r) { decode(v, r.*member); },
                                [member](const T& r) { return encode(r.*member); }});
    }
};

// The field list of record T, built once.
template <Record T>
const Fields<T>& fields_of() {
    static const Fields<T> fields = [] {
        Fields<T> f;
        describe(f);
        return f;
    }();
    return fields;
}

namespace detail {

std::string expectation(std::string_view record_name);
void decode_bool(const Value& value, bool& out);
void decode_string(const Value& value, std::string& out);
int64_t decode_signed(const Value& value, int64_t low, int64_t high, std::string_view type_name);
uint64_t decode_unsigned(const Value& value, uint64_t high, std::string_view type_name);
float decode_f32(const Value& value);
double decode_f64(const Value& value);
size_t decode_enum_index(const Value& value, std::span<const std::string_view> names);
std::string format_integer(int64_t value);
std::string format_integer(uint64_t value);
std::string format_float(double value, bool single_precision);

template <std::integral I>
constexpr std::string_view integer_name() {
    constexpr bool is_signed = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1: return is_signed ? "a signed 8-bit integer" : "an unsigned 8-bit integer";
        case 2: return is_signed ? "a signed 16-bit integer" : "an unsigned 16-bit integer";
        case 4: return is_signed ? "a signed 32-bit integer" : "an unsigned 32-bit integer";
        default: return is_signed ? "a signed 64-bit integer" : "an unsigned 64-bit integer";
    }
}

template <std::integral I>
I decode_integer(const Value& value) {
    if constexpr (std::is_signed_v<I>) {
        return static_cast<I>(
            decode_signed(value, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), integer_name<I>()));
    } else {
        return static_cast<I>(decode_unsigned(value, std::numeric_limits<I>::max(), integer_name<I>()));
    }
}

// A map key read as the map's key type: text as is, integers by `parse_decimal`.
template <typename K>
K decode_key(const Member& member) {
    if constexpr (std::is_same_v<K, std::string>) {
        return member.key;
    } else {
        static_assert(std::is_integral_v<K>, "map keys are text or integers");
        const std::optional<K> key = parse_decimal<K>(member.key);
        if (!key) {
            fail("the key \"" + member.key + "\" is not " + std::string(integer_name<K>()), member.key_at);
        }
        return *key;
    }
}

template <typename K>
std::string encode_key(const K& key) {
    if constexpr (std::is_same_v<K, std::string>) {
        return key;
    } else if constexpr (std::is_signed_v<K>) {
        return format_integer(static_cast<int64_t>(key));
    } else {
        return format_integer(static_cast<uint64_t>(key));
    }
}

template <Record T>
void read_record_fields(const Value& value, T& out) {
    const Fields<T>& fields = fields_of<T>();
    std::vector<const Member*> seen(fields.entries.size(), nullptr);
    for (const Member& member : value.members) {
        for (size_t i = 0; i < fields.entries.size(); ++i) {
            if (fields.entries[i].key != member.key) {
                continue;
            }
            if (seen[i] != nullptr) {
                fail("duplicate field `" + member.key + "` in " + expectation(fields.name), member.key_at);
            }
            seen[i] = &member;
        }
    }
    for (size_t i = 0; i < fields.entries.size(); ++i) {
        const auto& entry = fields.entries[i];
        if (seen[i] != nullptr) {
            entry.read(seen[i]->value, out);
        } else if (entry.kind == FieldKind::required) {
            fail("missing field `" + std::string(entry.key) + "` in " + expectation(fields.name), value.at);
        }
    }
}

// The array form: field values in declared order; missing trailing values count as absent.
template <Record T>
void read_record_values(const Value& value, T& out) {
    const Fields<T>& fields = fields_of<T>();
    if (value.elements.size() > fields.entries.size()) {
        fail("too many values for " + expectation(fields.name), value.at);
    }
    for (size_t i = 0; i < fields.entries.size(); ++i) {
        const auto& entry = fields.entries[i];
        if (i < value.elements.size()) {
            entry.read(value.elements[i], out);
        } else if (entry.kind == FieldKind::required) {
            fail("missing field `" + std::string(entry.key) + "` in " + expectation(fields.name), value.at);
        }
    }
}

}  // namespace detail

// Reads one record; every field not given keeps the value of a fresh `T{}`.
template <Record T>
T read_record(const Value& value) {
    T out{};
    if (value.kind == Kind::Object) {
        detail::read_record_fields(value, out);
    } else if (value.kind == Kind::Array) {
        detail::read_record_values(value, out);
    } else {
        fail_type(detail::expectation(fields_of<T>().name), value);
    }
    return out;
}

// The optional nested record: null means none, anything else must read as the record.
template <Record T>
std::optional<T> read_optional_record(const Value& value) {
    if (value.kind == Kind::Null) {
        return std::nullopt;
    }
    return read_record<T>(value);
}

// The list of records: an array whose every element reads as the record, in order.
template <Record T>
std::vector<T> read_record_list(const Value& value) {
    if (value.kind != Kind::Array) {
        fail_type("a list of " + detail::expectation(fields_of<T>().name), value);
    }
    std::vector<T> out;
    out.reserve(value.elements.size());
    for (const Value& element : value.elements) {
        out.push_back(read_record<T>(element));
    }
    return out;
}

template <typename M>
void decode(const Value& value, M& out) {
    if constexpr (std::is_same_v<M, bool>) {
        detail::decode_bool(value, out);
    } else if constexpr (std::is_integral_v<M>) {
        out = detail::decode_integer<M>(value);
    } else if constexpr (std::is_same_v<M, float>) {
        out = detail::decode_f32(value);
    } else if constexpr (std::is_same_v<M, double>) {
        out = detail::decode_f64(value);
    } else if constexpr (std::is_same_v<M, std::string>) {
        detail::decode_string(value, out);
    } else if constexpr (NamedEnum<M>) {
        out = static_cast<M>(detail::decode_enum_index(value, enum_names(M{})));
    } else if constexpr (Record<M>) {
        out = read_record<M>(value);
    } else if constexpr (detail::is_optional<M>::value) {
        using Inner = typename M::value_type;
        if constexpr (Record<Inner>) {
            out = read_optional_record<Inner>(value);
        } else if (value.kind == Kind::Null) {
            out.reset();
        } else {
            Inner inner{};
            decode(value, inner);
            out = std::move(inner);
        }
    } else if constexpr (detail::is_array<M>::value) {
        if (value.kind != Kind::Array || value.elements.size() != out.size()) {
            exact_array(value, out.size(), "an array of " + std::to_string(out.size()) + " values");
        }
        for (size_t i = 0; i < out.size(); ++i) {
            decode(value.elements[i], out[i]);
        }
    } else if constexpr (detail::is_vector<M>::value) {
        using Element = typename M::value_type;
        if constexpr (Record<Element>) {
            out = read_record_list<Element>(value);
        } else {
            if (value.kind != Kind::Array) {
                fail_type("an array", value);
            }
            out.assign(value.elements.size(), Element{});
            for (size_t i = 0; i < value.elements.size(); ++i) {
                decode(value.elements[i], out[i]);
            }
        }
    } else if constexpr (detail::is_map<M>::value) {
        if (value.kind != Kind::Object) {
            fail_type("an object", value);
        }
        out.clear();
        for (const Member& member : value.members) {
            typename M::mapped_type mapped{};
            decode(member.value, mapped);
            // A repeated name in a table: the later entry wins.
            out.insert_or_assign(detail::decode_key<typename M::key_type>(member), std::move(mapped));
        }
    } else {
        static_assert(sizeof(M) == 0, "no JSON reading for this type");
    }
}

template <Record T>
Value encode_record(const T& record) {
    Value object = Value::object();
    for (const auto& entry : fields_of<T>().entries) {
        object.members.push_back(Member{std::string(entry.key), {}, entry.write(record)});
    }
    return object;
}

template <typename M>
Value encode(const M& value) {
    if constexpr (std::is_same_v<M, bool>) {
        return Value::of_bool(value);
    } else if constexpr (std::is_integral_v<M>) {
        if constexpr (std::is_signed_v<M>) {
            return Value::number(detail::format_integer(static_cast<int64_t>(value)));
        } else {
            return Value::number(detail::format_integer(static_cast<uint64_t>(value)));
        }
    } else if constexpr (std::is_floating_point_v<M>) {
        const std::string text = detail::format_float(value, std::is_same_v<M, float>);
        return text == "null" ? Value::null() : Value::number(text);
    } else if constexpr (std::is_same_v<M, std::string>) {
        return Value::string(value);
    } else if constexpr (NamedEnum<M>) {
        return Value::string(std::string(enum_names(M{})[static_cast<size_t>(value)]));
    } else if constexpr (Record<M>) {
        return encode_record(value);
    } else if constexpr (detail::is_optional<M>::value) {
        return value ? encode(*value) : Value::null();
    } else if constexpr (detail::is_array<M>::value || detail::is_vector<M>::value) {
        Value array = Value::array();
        for (const auto& element : value) {
            array.elements.push_back(encode(element));
        }
        return array;
    } else if constexpr (detail::is_map<M>::value) {
        Value object = Value::object();
        for (const auto& [key, mapped] : value) {
            object.members.push_back(Member{detail::encode_key(key), {}, encode(mapped)});
        }
        return object;
    } else {
        static_assert(sizeof(M) == 0, "no JSON writing for this type");
    }
}

// Reads `text` as one value of type M (a record, a table, a list ...), by the rules above.
// The error's reason carries the position: "... at line 3 column 7".
template <typename M>
engine::Result<M> read(std::string_view text) {
    Value value;
    Error error;
    if (!parse_detailed(text, value, error)) {
        return engine::Error{error.describe()};
    }
    try {
        M out{};
        decode(value, out);
        return out;
    } catch (const DecodeFailure& failure) {
        return engine::Error{failure.error.describe()};
    }
}

// Reads the whole file at `path` as one value of type M; a missing or unreadable file is an
// error like any other.
template <typename M>
engine::Result<M> read_file(const std::filesystem::path& path) {
    engine::Result<std::string> text = engine::read_file(path);
    if (!text) {
        return engine::Error{text.error()};
    }
    return read<M>(*text);
}

}  // namespace brickfire::json
