#pragma once
// Particle and flash descriptions as exported models carry them in glTF node extras, and the
// readers that build them. Curve and sprite-sheet arithmetic on these records lives here too, so
// that emission, motion and tests share one definition of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "engine/base/result.hpp"
#include "src/core/json_record.hpp"

namespace brickfire::particles {

// Two numbers: a range to draw between, or a constant pair.
struct Pair {
    float low = 0.0f;
    float high = 0.0f;
};

// RGBA, each 0 to 1.
struct Colour {
    glm::vec4 rgba{0.0f};
};

// The texture laid out as a sheet of animation frames. A count of 0 counts as 1 where used.
struct Tiles {
    uint32_t columns = 1;
    uint32_t rows = 1;
};

// Start colours mixed linearly by one random weight.
struct ColourRange {
    Colour from;
    Colour to;
};

// A timed burst within an emission cycle.
struct BurstDef {
    float time = 0.0f;  // seconds into the cycle of the first firing
    float min = 0.0f;   // particle count range of one firing
    float max = 0.0f;
    uint32_t cycles = 1;    // firings per cycle; 0 counts as 1
    float interval = 0.0f;  // seconds between firings; below 0.01 counts as 0.01
};

// Where particles start and where they leave to, in the emitter's local axes.
struct Shape {
    int32_t type = 0;
    float angle = 0.0f;   // cone half-angle, degrees
    float radius = 0.0f;  // sphere/circle/cone-base radius, half-length of a line
};

// A constant velocity added to each particle's own motion, drawn per particle.
struct Velocity {
    Pair x;
    Pair y;
    Pair z;
    bool world = false;  // false: emitter axes, x negated like the shape's
};

// How a particle is drawn.
struct Render {
    int32_t mode = 0;  // 1: stretched along the velocity
    float length_scale = 2.0f;
    float velocity_scale = 0.0f;
    std::string blend;  // "alpha", "mul", anything else additive
};

// One emitter's definition, as its node's extras carry it.
struct ParticleSettings {
    float life = 0.0f;
    float size = 0.0f;
    Colour color;
    Tiles tiles;
    uint32_t row = 0;
    bool single_row = false;
    uint32_t v = 0;
    float duration = 0.2f;
    bool looping = false;
    bool play_on_awake = false;
    bool world = false;
    std::optional<Pair> life_range;
    Pair speed_range;
    std::optional<Pair> size_range;
    Pair rotation_range;
    Pair spin_range;
    float gravity = 0.0f;
    std::optional<ColourRange> color_range;
    float rate = 0.0f;
    std::optional<std::vector<BurstDef>> bursts;
    std::optional<Shape> shape;
    std::optional<std::vector<float>> size_curve;
    std::optional<std::vector<Colour>> color_curve;
    std::optional<Velocity> velocity;
    std::optional<std::vector<float>> frames;
    Pair start_frame;
    float uv_cycles = 1.0f;
    std::optional<Render> render;
};

// The whole extras object of a particle node.
struct Extras {
    std::string particle_texture;  // relative to the model's asset folder
    ParticleSettings particle;
};

// A muzzle flash: how long its effects run after each Burst, and at which node.
struct FlashDef {
    float time = 0.0f;
    std::optional<std::string> object;
};

// The whole extras object of a flash node.
struct FlashExtras {
    FlashDef flash_fire;
};

void describe(json::Fields<BurstDef>& f);
void describe(json::Fields<Shape>& f);
void describe(json::Fields<Velocity>& f);
void describe(json::Fields<Render>& f);
void describe(json::Fields<ParticleSettings>& f);
void describe(json::Fields<Extras>& f);
void describe(json::Fields<FlashDef>& f);
void describe(json::Fields<FlashExtras>& f);

// Readers of one complete JSON text; anything but white space after the value fails.
engine::Result<Extras> read_particle_extras(std::string_view text);
engine::Result<ParticleSettings> read_particle_settings(std::string_view text);
engine::Result<BurstDef> read_burst_def(std::string_view text);
engine::Result<Shape> read_particle_shape(std::string_view text);
engine::Result<Velocity> read_particle_velocity(std::string_view text);
engine::Result<Render> read_particle_render(std::string_view text);
engine::Result<FlashExtras> read_flash_extras(std::string_view text);
engine::Result<FlashDef> read_flash_def(std::string_view text);

// The value of a curve of evenly spread samples at life fraction t (clamped to 0..1; NaN counts
// as 0). The list must not be empty.
float sample_curve(const std::vector<float>& samples, float t);
glm::vec4 sample_curve(const std::vector<Colour>& samples, float t);

// The sprite-sheet cell shown, and the sheet's size, both at least 1 by 1.
struct SheetFrame {
    uint32_t column = 0;
    uint32_t row = 0;
    uint32_t columns = 1;
    uint32_t rows = 1;
};

// The frame at life fraction t with the particle's drawn start frame.
SheetFrame sheet_frame(const ParticleSettings& settings, float t, float start_frame);

}  // namespace brickfire::particles

namespace brickfire::json {

template <>
void decode<particles::Pair>(const Value& value, particles::Pair& out);
template <>
Value encode<particles::Pair>(const particles::Pair& value);
template <>
void decode<particles::Colour>(const Value& value, particles::Colour& out);
template <>
Value encode<particles::Colour>(const particles::Colour& value);
template <>
void decode<particles::Tiles>(const Value& value, particles::Tiles& out);
template <>
Value encode<particles::Tiles>(const particles::Tiles& value);
template <>
void decode<particles::ColourRange>(const Value& value, particles::ColourRange& out);
template <>
Value encode<particles::ColourRange>(const particles::ColourRange& value);

}  // namespace brickfire::json
