// Emission: the cycle of every playing emitter, the particles it owes this frame (bursts and
// rate), and the spawning of those particles with their random start values and materials.

#include <cmath>
#include <numbers>

#include "engine/app/time.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/log.hpp"
#include "engine/base/numeric.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/propagate.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/shapes.hpp"
#include "src/world/particles.hpp"
#include "src/world/particles_trace.hpp"

namespace brickfire::particles {

namespace {

using engine::asset::AlphaMode;
using engine::ecs::Entity;
using engine::math::GlobalTransform;
using engine::render::RenderLayers;

// Bursts whose firing time lies this little before the frame's window still fire.
constexpr float burst_window_slack = 0.0001f;
// Repeated burst firings are at least this far apart, in seconds.
constexpr float min_burst_interval = 0.01f;
// Lifetimes are at least this long, in seconds.
constexpr float min_life = 0.01f;

float lerp(float a, float b, float u) { return a + (b - a) * u; }
float lerp(Pair range, float u) { return lerp(range.low, range.high, u); }

// u picks a point between min and max, and the result is rounded rather than cut: min 2, max 5 and
// u = 0.5 give 3.5, so 4 particles. Saturation turns a negative result into 0.
uint64_t burst_count(const BurstDef& burst, float u) {
    return engine::saturating_cast<uint32_t>(std::round(burst.min + (burst.max - burst.min) * u));
}

// Advances the cycle by dt and returns how many particles the emitter owes this frame.
uint64_t advance_cycle(ParticleEmitter& emitter, float dt) {
    const ParticleSettings& settings = *emitter.settings;
    // With v below 2 the emitter gives exactly one particle per start. Bursts, rate and duration
    // play no part, and clearing playing keeps the next frame from adding another.
    if (settings.v < 2) {
        emitter.playing = false;
        return 1;
    }
    // The sum is 64 bits wide while each part added is capped to 32 bits, so several huge parts do
    // not wrap.
    uint64_t count = 0;
    const float t0 = emitter.time;
    const float t1 = emitter.time + dt;
    if (settings.bursts) {
        for (size_t i = 0; i < settings.bursts->size(); ++i) {
            const BurstDef& burst = (*settings.bursts)[i];
            // burst_counts runs parallel to settings.bursts by index and holds the firings so far
            // in this cycle.
            const uint32_t fired = i < emitter.burst_counts.size() ? emitter.burst_counts[i] : 0u;
            const float interval = std::max(burst.interval, min_burst_interval);
            const uint32_t cycles = burst.cycles == 0 ? 1u : burst.cycles;
            // Firings are spaced from the burst's own start: time 0.1, interval 0.05 and two
            // firings done put the next at 0.2.
            const float when = burst.time + static_cast<float>(fired) * interval;
            // Both ends of the window are inclusive and the lower one is loosened by the slack, so
            // neighbouring frames overlap slightly. The fired count is what stops one firing from
            // being taken in both.
            if (when >= t0 - burst_window_slack && fired < cycles && when <= t1) {
                count += burst_count(burst, next_random(emitter.random_state));
                if (i < emitter.burst_counts.size()) {
                    ++emitter.burst_counts[i];
                }
            }
        }
    }
    // The fraction left after taking whole particles is carried over, so low rates still add up.
    // At 30 per second and 0.016 s frames the sum goes 0.48, 0.96, 1.44: the third frame owes 1
    // and keeps 0.44.
    emitter.rate_accumulator += settings.rate * dt;
    const float owed = std::floor(emitter.rate_accumulator);
    count += engine::saturating_cast<uint32_t>(owed);
    emitter.rate_accumulator -= owed;
    if (t1 < settings.duration) {
        emitter.time = t1;
    } else if (emitter.restart_at_cycle_end) {
        // The overshoot is saved before the restart and written back after it, so the new cycle
        // keeps time: duration 0.2 and t1 0.21 start it at 0.01.
        const float carried = t1 - settings.duration;
        start_emitter(emitter, true);
        emitter.time = carried;
    } else {
        // The particles owed up to this point are still returned, so the last frame of a cycle
        // emits although playing is now false.
        emitter.playing = false;
    }
    return count;
}

// Start point and direction in the emitter's local axes, x not yet negated.
struct Launch {
    glm::vec3 point{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
};

// Turns a shape type into a start point and a direction. The first two numbers are drawn for every
// type; types 0 to 3 then take two more and type 12 one more. Changing the draws shifts all later
// values from the same generator. A type outside the branches keeps the Launch defaults: the
// origin, heading along +z.
Launch shape_launch(const Shape& shape, uint32_t& rng) {
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    const float u_a = next_random(rng);
    const float u_b = next_random(rng);
    const float radius = shape.radius;
    const float theta = two_pi * u_a;
    // The square root spreads points evenly over a disc's area instead of crowding the centre:
    // radius 2 and u_b = 0.25 give rho 1, and a quarter of the disc lies within that.
    const float rho = radius * std::sqrt(u_b);
    Launch out;
    if (shape.type >= 0 && shape.type <= 3) {
        const float u_c = next_random(rng);
        const float u_d = next_random(rng);
        // A uniform z with a uniform angle around the axis gives directions spread evenly over the
        // sphere. Types 2 and 3 fold z to its positive half, which makes a hemisphere.
        float z = 2.0f * u_c - 1.0f;
        if (shape.type >= 2) {
            z = std::fabs(z);
        }
        const float phi = two_pi * u_d;
        // Rounding could push 1 - z * z just below zero, and the square root would then be NaN.
        const float s = std::sqrt(std::max(0.0f, 1.0f - z * z));
        out.direction = {std::cos(phi) * s, std::sin(phi) * s, z};
        // Types 1 and 3 start on the surface, types 0 and 2 at distance rho inside it. In both
        // cases the particle heads straight out from the centre.
        out.point = (shape.type == 1 || shape.type == 3 ? radius : rho) * out.direction;
    } else if (shape.type == 4 || (shape.type >= 7 && shape.type <= 9)) {
        const float tangent = std::tan(glm::radians(shape.angle));
        // The tilt grows from the axis to the rim: at 45 degrees and radius 2, a particle at rho 1
        // gets tilt 0.5, and one at the rim gets 1. With radius 0 the ratio would be 0 / 0, so
        // every particle takes the full angle.
        const float tilt = radius > 0.0f ? tangent * rho / radius : tangent;
        out.direction = glm::normalize(glm::vec3(std::cos(theta) * tilt, std::sin(theta) * tilt, 1.0f));
        out.point = {rho * std::cos(theta), rho * std::sin(theta), 0.0f};
    } else if (shape.type == 10 || shape.type == 11) {
        // Particles leave outwards in the xy plane, type 10 from anywhere in the disc and type 11
        // from its rim.
        out.direction = {std::cos(theta), std::sin(theta), 0.0f};
        out.point = (shape.type == 10 ? rho : radius) * out.direction;
    } else if (shape.type == 12) {
        const float u_c = next_random(rng);
        // The line runs along x from -radius to +radius, and its particles leave along +y.
        out.point = {(2.0f * u_c - 1.0f) * radius, 0.0f, 0.0f};
        out.direction = {0.0f, 1.0f, 0.0f};
    }
    return out;
}

// What one emitter's particles share this frame.
struct EmitterContext {
    Entity entity;
    const ParticleEmitter* emitter = nullptr;
    GlobalTransform global;
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    RenderLayers layers;
    AlphaMode blend = AlphaMode::Add;
};

// A particle's start values from the emitter's generator, in the fixed draw order.
Particle draw_particle(const EmitterContext& context, uint32_t& rng) {
    const ParticleSettings& settings = *context.emitter->settings;
    // These four numbers are drawn up front even when the settings give fixed values, so adding a
    // life_range, for example, does not shift the numbers the other properties receive.
    const float u_life = next_random(rng);
    const float u_speed = next_random(rng);
    const float u_size = next_random(rng);
    const float u_colour = next_random(rng);
    Launch launch = settings.shape ? shape_launch(*settings.shape, rng) : Launch{};
    // shape_launch works with x not yet negated, so point and direction are both mirrored here,
    // before speed and the emitter's transform are applied.
    launch.point.x = -launch.point.x;
    launch.direction.x = -launch.direction.x;
    Particle particle;
    if (settings.velocity) {
        const Velocity& extra = *settings.velocity;
        // Elements of a braced list are evaluated left to right, so x, y and z take their numbers
        // in that order. Arguments of an ordinary function call would have no such guarantee.
        particle.extra_velocity = {lerp(extra.x, next_random(rng)), lerp(extra.y, next_random(rng)),
                                   lerp(extra.z, next_random(rng))};
        if (!extra.world) {
            particle.extra_velocity.x = -particle.extra_velocity.x;
        }
        particle.extra_velocity_in_world = extra.world;
    }
    const float u_rot = next_random(rng);
    const float u_spin = next_random(rng);
    const float u_frame = next_random(rng);

    const glm::vec3 velocity = lerp(settings.speed_range, u_speed) * launch.direction;
    // A world-space particle is cut loose from its emitter at birth. Its point takes the full
    // transform, but its velocity only the rotation, so the emitter's scale does not change its
    // speed. Otherwise both stay in local axes, and the emitter field records whose axes they are.
    if (settings.world) {
        particle.position = context.global.transform_point(launch.point);
        particle.velocity = context.rotation * velocity;
    } else {
        particle.position = launch.point;
        particle.velocity = velocity;
        particle.emitter = context.entity;
    }
    // A fixed life becomes a pair with equal ends, so the same lerp serves both cases; size does
    // likewise.
    const Pair life = settings.life_range.value_or(Pair{settings.life, settings.life});
    particle.life = std::max(lerp(life, u_life), min_life);
    particle.size = lerp(settings.size_range.value_or(Pair{settings.size, settings.size}), u_size);
    particle.rotation = lerp(settings.rotation_range, u_rot);
    particle.spin = lerp(settings.spin_range, u_spin);
    particle.start_frame = lerp(settings.start_frame, u_frame);
    // One weight serves all four channels, so the colour always lies on the straight line between
    // from and to.
    particle.start_colour = settings.color_range
                                ? settings.color_range->from.rgba +
                                      (settings.color_range->to.rgba - settings.color_range->from.rgba) * u_colour
                                : settings.color.rgba;
    // The flash is copied at birth. Binding the emitter to another flash later leaves this
    // particle with the old one, whose end removes it in expire_flashes.
    particle.flash = context.emitter->flash;
    particle.settings = context.emitter->settings;
    particle.texture = context.emitter->texture;
    particle.blend = context.blend;
    return particle;
}

AlphaMode blend_mode(const ParticleSettings& settings) {
    const std::string_view blend = settings.render ? std::string_view(settings.render->blend) : "add";
    if (blend == "alpha") {
        return AlphaMode::Blend;
    }
    return blend == "mul" ? AlphaMode::Multiply : AlphaMode::Add;
}

// The entity's own layers win, then the first set found on the walk through its ancestors. Sets
// are not merged.
RenderLayers inherited_layers(const engine::ecs::World& world, Entity entity) {
    if (const auto* own = world.get<RenderLayers>(entity)) {
        return *own;
    }
    for (Entity ancestor : engine::ecs::ancestors(world, entity)) {
        if (const auto* layers = world.get<RenderLayers>(ancestor)) {
            return *layers;
        }
    }
    return RenderLayers{};
}

// Makes the shared quad on the first run that finds it missing.
void ensure_quad_mesh(engine::Sys& sys) {
    if (sys.resource<ParticleQuad>() != nullptr) {
        return;
    }
    auto handle = sys.res_mut<engine::asset::Assets<engine::asset::Mesh>>().add(engine::render::rectangle(1.0f, 1.0f));
    sys.commands().insert_resource(ParticleQuad{handle});
}

// Logs the number owed, which can exceed the number spawned when the live limit cuts in.
void trace_emit(const EmitterContext& context, uint64_t count) {
    const ParticleSettings& settings = *context.emitter->settings;
    const std::string blend = settings.render ? fmt::format("Some(\"{}\")", settings.render->blend) : "None";
    engine::log::get("brickfire::particles")
        ->info("fx emit {} at {} layer {} flash={} blend={}", count, trace::vec(context.global.translation(), 2),
               trace::layers(context.layers), trace::entity(context.emitter->flash), blend);
}

}  // namespace

void emit_particles(engine::Sys& sys) {
    // The batches draw each particle as this quad, corner for corner.
    ensure_quad_mesh(sys);
    // Counted once and then raised by hand in the spawn loop, so one limit covers all emitters of
    // this run.
    size_t live = sys.query<Particle>().count();
    const float dt = sys.res<engine::app::VirtualTime>().delta_secs();
    const bool tracing = trace::enabled();
    engine::ecs::World& world = sys.world();
    for (auto [entity, emitter, global] :
         sys.query<engine::ecs::Mut<ParticleEmitter>, engine::ecs::Opt<GlobalTransform>>()) {
        if (!emitter.playing) {
            continue;
        }
        const uint64_t count = advance_cycle(emitter, dt);
        if (count == 0) {
            continue;
        }
        // An emitter without a GlobalTransform gets one computed from the hierarchy for this
        // frame.
        EmitterContext context{entity, &emitter,
                               global ? *global : engine::math::compute_global_transform(world, entity)};
        context.rotation = context.global.to_scale_rotation_translation().rotation;
        context.layers = inherited_layers(world, entity);
        context.blend = blend_mode(*emitter.settings);
        if (tracing) {
            trace_emit(context, count);
        }
        // Particles beyond the limit are dropped, not postponed, because advance_cycle has already
        // taken them off the emitter's books.
        for (uint64_t spawned = 0; spawned < count && live < max_live_particles; ++spawned, ++live) {
            Particle particle = draw_particle(context, emitter.random_state);
            engine::math::Transform placed;
            // The entity's transform is in world space, so a local position is converted for it
            // while particle.position stays local. This must come before the particle is moved
            // into spawn.
            placed.translation =
                particle.emitter ? context.global.transform_point(particle.position) : particle.position;
            // At scale zero the new entity has no extent; its drawn size is held in the Particle.
            placed.scale = glm::vec3(0.0f);
            sys.commands().spawn(std::move(particle), placed, GlobalTransform::from(placed), context.layers,
                                 engine::math::Visibility::Inherited, engine::math::InheritedVisibility{});
        }
    }
}

}  // namespace brickfire::particles
