/*
 * Turns JSON text into particle and flash records, and works out curve values and the sprite-sheet
 * cell for a given life fraction. Each read function hands its text to json::read for one record
 * type. The describe overloads give that record's JSON keys and mark each as required, defaulted
 * or optional, while the decode and encode specialisations handle the small types stored as plain
 * arrays. Once a record is built, sample_curve and sheet_frame work on it, the first through
 * curve_point and the second through sample_curve when a frames list has samples. Nothing here
 * keeps state between calls.
 */
#include "src/world/particles_defs.hpp"

#include <algorithm>
#include <cmath>

#include "engine/base/numeric.hpp"
#include "src/world/json_geometry.hpp"

namespace brickfire::json {

template <>
void decode<particles::Pair>(const Value& value, particles::Pair& out) {
    // Element 0 is the low end and element 1 the high end. The two are not compared, so a
    // descending pair is kept as given.
    const std::vector<Value>& numbers = exact_array(value, 2, "an array of 2 numbers");
    out = {detail::decode_f32(numbers[0]), detail::decode_f32(numbers[1])};
}

template <>
Value encode<particles::Pair>(const particles::Pair& value) {
    return encode(std::vector<float>{value.low, value.high});
}

template <>
void decode<particles::Colour>(const Value& value, particles::Colour& out) {
    const std::vector<Value>& numbers = exact_array(value, 4, "an array of 4 numbers");
    for (glm::length_t i = 0; i < 4; ++i) {
        // Components come in the order r, g, b, a. The 0 to 1 range is not enforced at this point.
        out.rgba[i] = detail::decode_f32(numbers[static_cast<size_t>(i)]);
    }
}

template <>
Value encode<particles::Colour>(const particles::Colour& value) {
    return encode(std::vector<float>{value.rgba.r, value.rgba.g, value.rgba.b, value.rgba.a});
}

template <>
void decode<particles::Tiles>(const Value& value, particles::Tiles& out) {
    const std::vector<Value>& numbers = exact_array(value, 2, "an array of 2 integers");
    // Columns come before rows, so [8, 4] means 8 cells across and 4 down. There is no test for
    // zero here because sheet_frame raises a zero to 1.
    out = {detail::decode_integer<uint32_t>(numbers[0]), detail::decode_integer<uint32_t>(numbers[1])};
}

template <>
Value encode<particles::Tiles>(const particles::Tiles& value) {
    return encode(std::vector<uint32_t>{value.columns, value.rows});
}

template <>
void decode<particles::ColourRange>(const Value& value, particles::ColourRange& out) {
    const std::vector<Value>& colours = exact_array(value, 2, "an array of 2 colours");
    // Each element goes through the Colour specialisation, so the value is nested: [[r, g, b, a],
    // [r, g, b, a]].
    decode(colours[0], out.from);
    decode(colours[1], out.to);
}

template <>
Value encode<particles::ColourRange>(const particles::ColourRange& value) {
    Value array = Value::array();
    array.elements = {encode(value.from), encode(value.to)};
    return array;
}

}  // namespace brickfire::json

namespace brickfire::particles {

using json::defaulted;
using json::optional;
using json::required;

void describe(json::Fields<BurstDef>& f) {
    f.name = "BurstDef";
    f.field("time", &BurstDef::time, required);
    f.field("min", &BurstDef::min, required);
    f.field("max", &BurstDef::max, required);
    f.field("cycles", &BurstDef::cycles, defaulted);
    f.field("interval", &BurstDef::interval, defaulted);
}

void describe(json::Fields<Shape>& f) {
    f.name = "Shape";
    f.field("type", &Shape::type, required);
    f.field("angle", &Shape::angle, defaulted);
    f.field("radius", &Shape::radius, defaulted);
}

void describe(json::Fields<Velocity>& f) {
    f.name = "Velocity";
    f.field("x", &Velocity::x, required);
    f.field("y", &Velocity::y, required);
    f.field("z", &Velocity::z, required);
    f.field("world", &Velocity::world, defaulted);
}

void describe(json::Fields<Render>& f) {
    f.name = "Render";
    f.field("mode", &Render::mode, defaulted);
    f.field("length_scale", &Render::length_scale, defaulted);
    f.field("velocity_scale", &Render::velocity_scale, defaulted);
    f.field("blend", &Render::blend, defaulted);
}

// Keys marked optional belong to std::optional members, so users can tell an absent value from a
// given one: draw_particle falls back from life_range to life, and sheet_frame from frames to
// plain t. Defaulted keys belong to plain members with an initial value in the struct. A new
// member needs the marking that matches its type.
void describe(json::Fields<ParticleSettings>& f) {
    using S = ParticleSettings;
    f.name = "ParticleSettings";
    f.field("life", &S::life, required);
    f.field("size", &S::size, required);
    f.field("color", &S::color, required);
    f.field("tiles", &S::tiles, required);
    f.field("row", &S::row, required);
    f.field("single_row", &S::single_row, required);
    f.field("v", &S::v, defaulted);
    f.field("duration", &S::duration, defaulted);
    f.field("looping", &S::looping, defaulted);
    f.field("play_on_awake", &S::play_on_awake, defaulted);
    f.field("world", &S::world, defaulted);
    f.field("life_range", &S::life_range, optional);
    f.field("speed_range", &S::speed_range, defaulted);
    f.field("size_range", &S::size_range, optional);
    f.field("rotation_range", &S::rotation_range, defaulted);
    f.field("spin_range", &S::spin_range, defaulted);
    f.field("gravity", &S::gravity, defaulted);
    f.field("color_range", &S::color_range, optional);
    f.field("rate", &S::rate, defaulted);
    f.field("bursts", &S::bursts, optional);
    f.field("shape", &S::shape, optional);
    f.field("size_curve", &S::size_curve, optional);
    f.field("color_curve", &S::color_curve, optional);
    f.field("velocity", &S::velocity, optional);
    f.field("frames", &S::frames, optional);
    f.field("start_frame", &S::start_frame, defaulted);
    f.field("uv_cycles", &S::uv_cycles, defaulted);
    f.field("render", &S::render, optional);
}

void describe(json::Fields<Extras>& f) {
    f.name = "Extras";
    f.field("particle_texture", &Extras::particle_texture, required);
    f.field("particle", &Extras::particle, required);
}

void describe(json::Fields<FlashDef>& f) {
    f.name = "FlashDef";
    f.field("time", &FlashDef::time, required);
    f.field("object", &FlashDef::object, optional);
}

void describe(json::Fields<FlashExtras>& f) {
    f.name = "FlashExtras";
    f.field("flash_fire", &FlashExtras::flash_fire, required);
}

engine::Result<Extras> read_particle_extras(std::string_view text) { return json::read<Extras>(text); }
engine::Result<ParticleSettings> read_particle_settings(std::string_view text) {
    return json::read<ParticleSettings>(text);
}
engine::Result<BurstDef> read_burst_def(std::string_view text) { return json::read<BurstDef>(text); }
engine::Result<Shape> read_particle_shape(std::string_view text) { return json::read<Shape>(text); }
engine::Result<Velocity> read_particle_velocity(std::string_view text) { return json::read<Velocity>(text); }
engine::Result<Render> read_particle_render(std::string_view text) { return json::read<Render>(text); }
engine::Result<FlashExtras> read_flash_extras(std::string_view text) { return json::read<FlashExtras>(text); }
engine::Result<FlashDef> read_flash_def(std::string_view text) { return json::read<FlashDef>(text); }

namespace {

// Sample index k and the weight of sample k + 1 at life fraction t, for n >= 1 samples.
struct CurvePoint {
    size_t index = 0;
    float weight = 0.0f;
};

// Spreads n samples evenly over 0 to 1, so there are n - 1 gaps between them. With n = 5 and t =
// 0.6 the scaled position is 2.4, which gives index 2 and weight 0.4. An n of 0 would make n - 1
// wrap round, hence the rule that lists are not empty.
CurvePoint curve_point(size_t n, float t) {
    // NaN is replaced first because std::clamp would hand it back unchanged.
    const float clamped = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
    const float scaled = clamped * static_cast<float>(n - 1);
    // For a very long list n - 1 can round up when converted to float, so the index is capped
    // again as an integer.
    const size_t index = std::min(engine::saturating_cast<size_t>(scaled), n - 1);
    // The last sample has no successor to blend with. A list of one sample always ends here and so
    // acts as a constant.
    if (index + 1 >= n) {
        return {n - 1, 0.0f};
    }
    return {index, scaled - static_cast<float>(index)};
}

}  // namespace

float sample_curve(const std::vector<float>& samples, float t) {
    const CurvePoint at = curve_point(samples.size(), t);
    // Weight 0 covers the last sample, where index + 1 would read past the end, so this return has
    // to stay ahead of the blend. Samples 0, 10, 20 at t = 0.75 give index 1 and weight 0.5, hence
    // 15.
    if (at.weight == 0.0f) {
        return samples[at.index];
    }
    return samples[at.index] + (samples[at.index + 1] - samples[at.index]) * at.weight;
}

glm::vec4 sample_curve(const std::vector<Colour>& samples, float t) {
    const CurvePoint at = curve_point(samples.size(), t);
    if (at.weight == 0.0f) {
        return samples[at.index].rgba;
    }
    return samples[at.index].rgba + (samples[at.index + 1].rgba - samples[at.index].rgba) * at.weight;
}

SheetFrame sheet_frame(const ParticleSettings& settings, float t, float start_frame) {
    SheetFrame out;
    // Both counts are raised to at least 1 because they serve as divisors below.
    out.columns = std::max(settings.tiles.columns, 1u);
    out.rows = std::max(settings.tiles.rows, 1u);
    // 64 bits: a 65536 x 65536 sheet must not wrap to a count of zero.
    const uint64_t count = settings.single_row ? out.columns : uint64_t{out.columns} * out.rows;
    float position = t;
    if (settings.frames) {
        // sample_curve must not be given an empty list, so position 1 takes its place.
        position = settings.frames->empty() ? 1.0f : sample_curve(*settings.frames, t);
    }
    position *= settings.uv_cycles;
    // start_frame is counted in frames and added after the scaling, so uv_cycles does not multiply
    // it. On a 4 by 2 sheet with uv_cycles 1 and start_frame 0, t = 0.6 gives 4.8, so frame 4,
    // which is row 1, column 0. At t = 1 the result is 8, which the remainder below wraps to frame
    // 0.
    const float whole = std::floor(static_cast<float>(count) * position + start_frame);
    // Negative positions count as frame 0; NaN too.
    const uint32_t first = engine::saturating_cast<uint32_t>(whole);
    // Every particle asks each frame: 32-bit division where the count allows, far cheaper.
    const uint32_t frame =
        count <= UINT32_MAX ? first % static_cast<uint32_t>(count) : static_cast<uint32_t>(first % count);
    // With a single row, count was the number of columns, so frame is already a column index.
    // Otherwise frames run left to right, then row by row.
    if (settings.single_row) {
        out.column = frame;
        out.row = settings.row;
    } else {
        out.row = frame / out.columns;
        out.column = frame - out.row * out.columns;
    }
    return out;
}

}  // namespace brickfire::particles
