/*
 * Decodes JSON values into controller and clip records. Each record has a constant table that ties
 * a key to a reader and a member, and `read_record` runs that table over an object or an array;
 * the readers call one another down the nesting, from the controller to single numbers. A value
 * that does not fit throws from wherever it is found, so no reader returns a partial record. The
 * two public functions catch that: one turns it into an error for the whole controller, the other
 * drops only the clip concerned.
 */
#include "src/animation/animator_controller.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include "engine/math/quat.hpp"
#include "src/core/json_record.hpp"

namespace brickfire::animator {

namespace {

using json::Kind;
using json::Value;

// Every record may be written as an object (keys in any order, unknown keys skipped, a repeated
// key keeps its last value) or as an array of its field values in the order of its table, where
// only fields with a default may be left off at the end.
enum class Presence { required, defaulted };

template <typename T>
struct Field {
    std::string_view key;
    Presence presence;
    void (*read)(const Value&, T&);
};

template <typename T, auto Member, auto Reader>
constexpr Field<T> field(std::string_view key, Presence presence) {
    // The lambda captures nothing, so it converts to the plain function pointer in `Field` and the
    // tables can be constexpr. This needs the member and the reader to be template arguments, not
    // parameters.
    return Field<T>{key, presence, [](const Value& value, T& out) { out.*Member = Reader(value); }};
}

[[noreturn]] void fail_missing(std::string_view key, std::string_view record, const Value& value) {
    json::fail("missing field `" + std::string(key) + "` in " + std::string(record), value.at);
}

template <typename T, size_t N>
T read_record(const Value& value, const std::array<Field<T>, N>& fields, std::string_view record) {
    // Defaulted fields that are left out keep the record's own member defaults; `can_self`, for
    // example, stays true.
    T out{};
    if (value.kind == Kind::Object) {
        // Pointers are collected first and read afterwards, so of a repeated key only the last
        // value is decoded, and an unreadable earlier one does no harm.
        std::array<const Value*, N> given{};
        for (const json::Member& member : value.members) {
            for (size_t i = 0; i < N; ++i) {
                if (fields[i].key == member.key) {
                    given[i] = &member.value;
                }
            }
        }
        for (size_t i = 0; i < N; ++i) {
            if (given[i] != nullptr) {
                fields[i].read(*given[i], out);
            } else if (fields[i].presence == Presence::required) {
                fail_missing(fields[i].key, record, value);
            }
        }
    } else if (value.kind == Kind::Array) {
        if (value.elements.size() > N) {
            json::fail("too many values for " + std::string(record), value.at);
        }
        // Presence is checked position by position, so a defaulted field ahead of a required one
        // cannot be left off: a transition array needs all 7 values, `can_self` included, because
        // `conditions` comes last and is required.
        for (size_t i = 0; i < N; ++i) {
            if (i < value.elements.size()) {
                fields[i].read(value.elements[i], out);
            } else if (fields[i].presence == Presence::required) {
                fail_missing(fields[i].key, record, value);
            }
        }
    } else {
        json::fail_type(record, value);
    }
    return out;
}

// Decimals are read as doubles and rounded to the nearest float; integers straight to the
// nearest float. A magnitude beyond the float range is an infinity of its sign.
float read_float(const Value& value) {
    if (value.kind != Kind::Number) {
        json::fail_type("a number", value);
    }
    const std::string& literal = value.text;
    // Without a point or an exponent the literal is an integer, so 1000 is read here while 1e3
    // takes the double route below.
    if (literal.find_first_of(".eE") == std::string::npos) {
        float out = 0.0f;
        const auto [end, status] = std::from_chars(literal.data(), literal.data() + literal.size(), out);
        // An integer cannot be too small for a float, so out of range means too large and the sign
        // alone picks the infinity.
        if (status == std::errc::result_out_of_range) {
            return literal.front() == '-' ? -std::numeric_limits<float>::infinity()
                                          : std::numeric_limits<float>::infinity();
        }
        // Stopping short of the literal's end counts as a failure too; otherwise its leading
        // digits alone would pass as the number.
        if (status != std::errc{} || end != literal.data() + literal.size()) {
            json::fail_type("a number", value);
        }
        return out;
    }
    const double wide = json::detail::decode_f64(value);
    // Casting a finite double far beyond the float range is undefined behaviour, so a value such
    // as 1e39 is turned into infinity by hand. A double that is already infinite goes through the
    // cast unchanged.
    if (std::isfinite(wide) && std::fabs(wide) > double(std::numeric_limits<float>::max())) {
        return wide < 0.0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(wide);
}

// The full 64-bit range is accepted, even an index past the end of the list it points into; the
// blend walk tests its node indices on entry.
uint64_t read_index(const Value& value) {
    return json::detail::decode_unsigned(value, std::numeric_limits<uint64_t>::max(), "an index");
}

bool read_bool(const Value& value) {
    bool out = false;
    json::detail::decode_bool(value, out);
    return out;
}

std::string read_string(const Value& value) {
    std::string out;
    json::detail::decode_string(value, out);
    return out;
}

// Null and an absent key both end up as none, but that holds only for fields with this reader: a
// null in place of a list or a float fails.
std::optional<std::string> read_optional_string(const Value& value) {
    if (value.kind == Kind::Null) {
        return std::nullopt;
    }
    return read_string(value);
}

// One bad element throws and fails the whole list. Order is kept, which the blend nodes rely on:
// entry k of `thresholds` or `positions` belongs to entry k of `children`.
template <typename Element, auto Reader>
std::vector<Element> read_list(const Value& value) {
    if (value.kind != Kind::Array) {
        json::fail_type("an array", value);
    }
    std::vector<Element> out;
    out.reserve(value.elements.size());
    for (const Value& element : value.elements) {
        out.push_back(Reader(element));
    }
    return out;
}

template <size_t N>
std::array<float, N> read_floats(const Value& value) {
    if (value.kind != Kind::Array || value.elements.size() != N) {
        json::fail_type("an array of " + std::to_string(N) + " numbers", value);
    }
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) {
        out[i] = read_float(value.elements[i]);
    }
    return out;
}

glm::vec2 read_point(const Value& value) {
    const auto v = read_floats<2>(value);
    return glm::vec2(v[0], v[1]);
}

glm::vec3 read_translation_key(const Value& value) {
    const auto v = read_floats<3>(value);
    return glm::vec3(v[0], v[1], v[2]);
}

glm::quat read_rotation_key(const Value& value) {
    const auto v = read_floats<4>(value);
    // The helper takes the numbers in file order, whereas glm's own quaternion constructor takes w
    // first by default.
    return engine::math::quat_from_xyzw(v[0], v[1], v[2], v[3]);
}

constexpr Presence required = Presence::required;
constexpr Presence defaulted = Presence::defaulted;

Condition read_condition(const Value& value) {
    // The order of a table is also the layout of the array form, so moving or inserting a field
    // changes how existing array records are read. A condition array must fill the first two
    // places even when it tests nothing, as in [null, null, 0].
    static constexpr std::array fields{
        field<Condition, &Condition::param, read_optional_string>("param", defaulted),
        field<Condition, &Condition::mode, read_optional_string>("mode", defaulted),
        field<Condition, &Condition::threshold, read_float>("threshold", required),
    };
    return read_record(value, fields, "a condition");
}

Transition read_transition(const Value& value) {
    static constexpr std::array fields{
        field<Transition, &Transition::to, read_optional_string>("to", defaulted),
        field<Transition, &Transition::duration, read_float>("duration", required),
        field<Transition, &Transition::offset, read_float>("offset", required),
        field<Transition, &Transition::exit_time, read_float>("exit_time", required),
        field<Transition, &Transition::has_exit_time, read_bool>("has_exit_time", required),
        field<Transition, &Transition::can_self, read_bool>("can_self", defaulted),
        field<Transition, &Transition::conditions, read_list<Condition, read_condition>>("conditions", required),
    };
    return read_record(value, fields, "a transition");
}

Node read_node(const Value& value) {
    // Every field here has a default, so {} and [] are both valid nodes without clip or children,
    // and ["walk"] is a leaf that plays "walk".
    static constexpr std::array fields{
        field<Node, &Node::clip, read_optional_string>("clip", defaulted),
        field<Node, &Node::blend, read_optional_string>("blend", defaulted),
        field<Node, &Node::x, read_optional_string>("x", defaulted),
        field<Node, &Node::y, read_optional_string>("y", defaulted),
        field<Node, &Node::children, read_list<uint64_t, read_index>>("children", defaulted),
        field<Node, &Node::thresholds, read_list<float, read_float>>("thresholds", defaulted),
        field<Node, &Node::positions, read_list<glm::vec2, read_point>>("positions", defaulted),
    };
    return read_record(value, fields, "a blend tree node");
}

State read_state(const Value& value) {
    static constexpr std::array fields{
        field<State, &State::name, read_string>("name", required),
        field<State, &State::speed, read_float>("speed", required),
        field<State, &State::speed_param, read_optional_string>("speed_param", defaulted),
        field<State, &State::loop, read_bool>("loop", required),
        field<State, &State::tree, read_list<Node, read_node>>("tree", required),
        field<State, &State::transitions, read_list<Transition, read_transition>>("transitions", required),
    };
    return read_record(value, fields, "a state");
}

Machine read_machine(const Value& value) {
    static constexpr std::array fields{
        field<Machine, &Machine::default_state, read_string>("default", required),
        field<Machine, &Machine::any_state, read_list<Transition, read_transition>>("any_state", required),
        field<Machine, &Machine::states, read_list<State, read_state>>("states", required),
    };
    return read_record(value, fields, "a state machine");
}

Layer read_layer(const Value& value) {
    static constexpr std::array fields{
        field<Layer, &Layer::state_machine, read_index>("state_machine", required),
        field<Layer, &Layer::additive, read_bool>("additive", required),
        field<Layer, &Layer::weight, read_float>("weight", required),
    };
    return read_record(value, fields, "a layer");
}

ControllerDef read_controller(const Value& value) {
    static constexpr std::array fields{
        field<ControllerDef, &ControllerDef::layers, read_list<Layer, read_layer>>("layers", required),
        field<ControllerDef, &ControllerDef::state_machines, read_list<Machine, read_machine>>("state_machines",
                                                                                               required),
    };
    return read_record(value, fields, "an animation controller");
}

Track read_track(const Value& value) {
    // The path alone is enough: ["a/b"] is a track without a single key.
    static constexpr std::array fields{
        field<Track, &Track::path, read_string>("path", required),
        field<Track, &Track::rotation, read_list<glm::quat, read_rotation_key>>("rotation", defaulted),
        field<Track, &Track::translation, read_list<glm::vec3, read_translation_key>>("translation", defaulted),
    };
    return read_record(value, fields, "a track");
}

Clip read_clip(const Value& value) {
    // `tracks` has to be present but may be an empty list.
    static constexpr std::array fields{
        field<Clip, &Clip::length, read_float>("length", required),
        field<Clip, &Clip::fps, read_float>("fps", required),
        field<Clip, &Clip::tracks, read_list<Track, read_track>>("tracks", required),
    };
    return read_record(value, fields, "a clip");
}

}  // namespace

engine::Result<ControllerDef> read_controller_def(json::Value value) {
    try {
        return read_controller(value);
    } catch (const json::DecodeFailure& failure) {
        return engine::Error{failure.error.describe()};
    }
}

ClipLibrary read_clip_map(std::vector<json::Member> entries) {
    ClipLibrary clips;
    for (json::Member& entry : entries) {
        // The empty key is tested first because `front` on an empty string is undefined.
        if (!entry.key.empty() && entry.key.front() == '_') {
            continue;
        }
        try {
            // The clip is read in full before the key is moved, so when reading throws, the key is
            // still intact for the erase below.
            Clip clip = read_clip(entry.value);
            clips.insert_or_assign(std::move(entry.key), std::move(clip));
        } catch (const json::DecodeFailure&) {
            // A later entry under the same key replaces an earlier one even when it is unreadable.
            clips.erase(entry.key);
        }
    }
    return clips;
}

}  // namespace brickfire::animator
