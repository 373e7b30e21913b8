// Motion and looks of live particles: ageing, gravity, facing the camera or stretching along the
// motion, colour over life and the sprite-sheet frame (kept on the particle for its batch).

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <unordered_map>

#include <glm/gtc/quaternion.hpp>

#include "engine/app/time.hpp"
#include "engine/base/log.hpp"
#include "engine/math/transform.hpp"
#include "src/armory/preview_camera.hpp"
#include "src/combat/player_camera.hpp"
#include "src/core/env.hpp"
#include "src/world/particles.hpp"
#include "src/world/particles_trace.hpp"

namespace brickfire::particles {

namespace {

using engine::ecs::Entity;
using engine::math::GlobalTransform;
using engine::math::Transform;

// Gravity is always Earth's: the settings give a multiple of it, not of the map's gravity.
constexpr float earth_gravity = 9.81f;
// Below this speed a stretched particle is drawn as a plain camera-facing square.
constexpr float min_stretch_speed = 0.001f;

// BKFR_FX_HOLD as a life fraction, when it is set and reads as a number ("inf" and "nan" too).
std::optional<float> held_life_fraction() {
    const std::optional<std::string> text = env::get("BKFR_FX_HOLD");
    if (!text || text->empty()) {
        return std::nullopt;
    }
    const char* first = text->data();
    const char* last = first + text->size();
    if (*first == '+') {
        ++first;
    }
    float value = 0.0f;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// Zero for a vector whose length is zero or not finite.
glm::vec3 normalize_or_zero(glm::vec3 v) {
    const float length = glm::length(v);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return glm::vec3(0.0f);
    }
    return v / length;
}

float srgb_curve(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// The sRGB curve sampled this finely and interpolated stays within about 1e-7 of the exact
// value, at a fraction of the cost of three powers per particle and frame.
constexpr size_t srgb_samples = 4096;

float srgb_to_linear(float c) {
    static const std::array<float, srgb_samples + 1> table = [] {
        std::array<float, srgb_samples + 1> out{};
        for (size_t i = 0; i <= srgb_samples; ++i) {
            out[i] = srgb_curve(static_cast<float>(i) / srgb_samples);
        }
        return out;
    }();
    if (!(c > 0.04045f && c <= 1.0f)) {
        return srgb_curve(c);
    }
    const float at = c * srgb_samples;
    const size_t index = std::min(static_cast<size_t>(at), srgb_samples - 1);
    const float fraction = at - static_cast<float>(index);
    return table[index] + (table[index + 1] - table[index]) * fraction;
}

// Where an attached particle's emitter is, this frame.
struct EmitterPlace {
    const GlobalTransform* global = nullptr;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::quat to_local{1.0f, 0.0f, 0.0f, 0.0f};  // the inverse rotation
};

// The emitter's placement; none when it is gone (despawned, or without a world placement).
std::optional<EmitterPlace> emitter_place(const engine::ecs::World& world, Entity emitter) {
    if (!world.alive(emitter) || world.has<Particle>(emitter)) {
        return std::nullopt;
    }
    const GlobalTransform* global = world.get<GlobalTransform>(emitter);
    if (global == nullptr) {
        return std::nullopt;
    }
    const glm::quat rotation = global->to_scale_rotation_translation().rotation;
    return EmitterPlace{global, rotation, glm::inverse(rotation)};
}

// Moves the particle by one frame and returns its world position and velocity.
std::pair<glm::vec3, glm::vec3> move(Particle& particle, const std::optional<EmitterPlace>& place, float dt) {
    const glm::vec3 gravity(0.0f, -earth_gravity * particle.settings->gravity * dt, 0.0f);
    if (!place) {
        particle.velocity += gravity;
        particle.position += (particle.velocity + particle.extra_velocity) * dt;
        particle.rotation += particle.spin * dt;
        return {particle.position, particle.velocity + particle.extra_velocity};
    }
    const glm::quat& to_local = place->to_local;
    particle.velocity += to_local * gravity;
    if (particle.extra_velocity_in_world) {
        particle.position += particle.velocity * dt;
        particle.position += (to_local * particle.extra_velocity) * dt;
    } else {
        particle.position += (particle.velocity + particle.extra_velocity) * dt;
    }
    particle.rotation += particle.spin * dt;
    return {place->global->transform_point(particle.position),
            place->rotation * (particle.velocity + particle.extra_velocity)};
}

// Turns and scales the quad: stretched along the motion, or facing the camera.
void orient(Transform& transform, const Particle& particle, float size, glm::vec3 velocity, const CameraView& camera) {
    const ParticleSettings& settings = *particle.settings;
    const float speed = glm::length(velocity);
    if (settings.render && settings.render->mode == 1 && speed > min_stretch_speed) {
        const glm::vec3 d = velocity / speed;
        const glm::vec3 view = normalize_or_zero(camera.position - transform.translation);
        const glm::vec3 n = normalize_or_zero(view - d * glm::dot(d, view));
        const glm::vec3 side = normalize_or_zero(glm::cross(n, d));
        if (n != glm::vec3(0.0f)) {
            transform.rotation = glm::quat_cast(glm::mat3(d, side, n));
        }
        transform.scale = {settings.render->length_scale * size + settings.render->velocity_scale * speed, size, 1.0f};
        return;
    }
    transform.rotation = camera.rotation * glm::angleAxis(-particle.rotation, glm::vec3(0.0f, 0.0f, 1.0f));
    transform.scale = glm::vec3(size);
}

glm::vec4 colour_at(const Particle& particle, float t) {
    const ParticleSettings& settings = *particle.settings;
    glm::vec4 colour = particle.start_colour;
    if (settings.color_curve && !settings.color_curve->empty()) {
        colour *= sample_curve(*settings.color_curve, t);
    }
    return colour;
}

void apply_look(ParticleLook& look, const SheetFrame& frame, glm::vec4 colour) {
    const float columns = static_cast<float>(frame.columns);
    const float rows = static_cast<float>(frame.rows);
    look.uv_scale = {1.0f / columns, 1.0f / rows};
    look.uv_offset = {static_cast<float>(frame.column) / columns, static_cast<float>(frame.row) / rows};
    // A held NaN life fraction must not reach the renderer as a NaN alpha.
    const float alpha = std::isnan(colour.a) ? 0.0f : std::clamp(colour.a, 0.0f, 1.0f);
    look.colour = {srgb_to_linear(colour.r), srgb_to_linear(colour.g), srgb_to_linear(colour.b), alpha};
}

// One particle's frame after its life fraction t is known: motion, placement, turn and look.
// Returns its colour before the fade, for the trace. Flattened: this is the per-particle hot
// path, and the small vector helpers it calls are not worth a call each.
[[gnu::flatten]] glm::vec4 advance(Particle& particle, Transform& transform, const std::optional<EmitterPlace>& place,
                                   float dt, float t, const CameraView& camera) {
    const auto [position, velocity] = move(particle, place, dt);
    const ParticleSettings& settings = *particle.settings;
    const bool sized = settings.size_curve && !settings.size_curve->empty();
    const float size = particle.size * (sized ? sample_curve(*settings.size_curve, t) : 1.0f);
    transform.translation = position;
    orient(transform, particle, size, velocity, camera);
    const glm::vec4 colour = colour_at(particle, t);
    glm::vec4 faded = colour;
    if (settings.v <= 1) {
        faded.a *= 1.0f - t;
    }
    apply_look(particle.look, sheet_frame(settings, t, particle.start_frame), faded);
    return colour;
}

void trace_particle(float t, const Transform& transform, const CameraView& camera, glm::vec4 colour) {
    engine::log::get("brickfire::particles")
        ->info("fx particle k={:.2f} at {} scale {} cam {} col {}", t, trace::vec(transform.translation, 2),
               trace::vec(transform.scale, 3), trace::vec(camera.position, 2), trace::vec(colour, 2));
}

}  // namespace

std::optional<CameraView> find_particle_camera(engine::Sys& sys) {
    auto from = [](const GlobalTransform& global) {
        const Transform parts = global.to_scale_rotation_translation();
        return CameraView{parts.translation, parts.rotation};
    };
    for (auto [entity, global] : sys.query<GlobalTransform, engine::ecs::With<combat::PlayerCamera>>()) {
        return from(global);
    }
    for (auto [entity, global] : sys.query<GlobalTransform, engine::ecs::With<armory::PreviewCamera>>()) {
        return from(global);
    }
    return std::nullopt;
}

void update_particles(engine::Sys& sys) {
    const std::optional<CameraView> camera = find_particle_camera(sys);
    if (!camera) {
        return;
    }
    const float dt = sys.res<engine::app::VirtualTime>().delta_secs();
    const std::optional<float> hold = held_life_fraction();
    const bool tracing = trace::enabled();
    const engine::ecs::World& world = sys.world();
    // Many particles share an emitter, and one emitter's particles mostly come together:
    // decompose each emitter's placement once per run and keep the last one at hand.
    std::unordered_map<Entity, std::optional<EmitterPlace>> places;
    const std::pair<const Entity, std::optional<EmitterPlace>>* last_place = nullptr;
    for (auto [entity, particle, transform] : sys.query<engine::ecs::Mut<Particle>, engine::ecs::Mut<Transform>>()) {
        float t = 0.0f;
        if (hold) {
            t = *hold;
        } else {
            particle.age += dt;
            t = particle.age / particle.life;
        }
        std::optional<EmitterPlace> place;
        if (particle.emitter) {
            if (last_place == nullptr || last_place->first != *particle.emitter) {
                auto [known, added] = places.try_emplace(*particle.emitter);
                if (added) {
                    known->second = emitter_place(world, *particle.emitter);
                }
                last_place = &*known;
            }
            place = last_place->second;
        }
        if (t >= 1.0f || (particle.emitter && !place)) {
            sys.commands().despawn(entity);
            continue;
        }
        const glm::vec4 colour = advance(particle, transform, place, dt, t, *camera);
        if (tracing) {
            trace_particle(t, transform, *camera, colour);
        }
    }
}

}  // namespace brickfire::particles
