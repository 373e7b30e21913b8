#pragma once
// The effect runtime: particle emitters and muzzle flashes built from glTF node extras, emission,
// particle motion and looks, and the Burst-driven start and timed end of effects.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/app/system.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/entity.hpp"
#include "src/world/burst.hpp"
#include "src/world/particles_defs.hpp"

namespace brickfire::particles {

// At most this many particle entities exist at a time, over all emitters of the scene.
inline constexpr size_t max_live_particles = 600;

// The runtime state of an emitter node.
struct ParticleEmitter {
    std::vector<uint32_t> burst_counts;  // firings of each burst this cycle; missing entries read 0
    std::shared_ptr<const ParticleSettings> settings;  // never changed after creation
    bool playing = false;
    float time = 0.0f;  // seconds into the current cycle
    engine::asset::Handle<engine::asset::Image> texture;
    std::optional<engine::ecs::Entity> flash;  // the flash whose firing last reached it
    float rate_accumulator = 0.0f;             // particles owed by the rate, not yet emitted
    uint32_t random_state = 1;                 // xorshift state, never 0
    bool restart_at_cycle_end = false;
};

// The runtime state of a flash node.
struct FlashFire {
    std::optional<std::string> object;          // name of the node whose effects it starts
    std::optional<engine::ecs::Entity> target;  // resolved at the first firing, then kept
    float time = 0.02f;                         // seconds a firing lasts
    float remaining = 0.0f;                     // seconds left; 0 or less: not firing
};

// Picks which of several flashes below a model root fires on a Burst: counter modulo their number.
struct Barrel {
    uint64_t counter = 0;
};

// One live particle.
struct Particle {
    std::shared_ptr<const ParticleSettings> settings;  // the emitter's, at emission
    glm::vec4 start_colour{1.0f};
    engine::asset::Handle<engine::asset::StandardMaterial> material;  // owned by this particle
    std::optional<engine::ecs::Entity> emitter;  // set: moves with the emitter, in its local axes
    std::optional<engine::ecs::Entity> flash;
    float age = 0.0f;
    float life = 0.01f;
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec3 extra_velocity{0.0f};
    float size = 0.0f;
    float rotation = 0.0f;  // radians about the viewing axis
    float spin = 0.0f;      // radians per second
    float start_frame = 0.0f;
    bool extra_velocity_in_world = false;
};

// The one quad mesh every particle draws: 1 x 1 in the local XY plane, facing +Z.
struct ParticleQuad {
    engine::asset::Handle<engine::asset::Mesh> mesh;
};

// One xorshift draw: advances `state` and gives a value from 0 to 0.99999.
float next_random(uint32_t& state);

// Starts (or restarts) an emitter's cycle; its random state is left alone.
void start_emitter(ParticleEmitter& emitter, bool restart_at_cycle_end);

// Builds emitters and flashes from the extras of newly spawned glTF nodes.
void setup_particle_emitters(engine::Sys& sys);
// Starts the flashes and emitters below the entity of each Burst.
void fire_bursts(engine::Sys& sys);
// Counts firing flashes down and ends those whose time ran out, with their particles.
void expire_flashes(engine::Sys& sys);
// Advances playing emitters and spawns the particles they owe.
void emit_particles(engine::Sys& sys);
// Ages, moves and turns live particles and writes their looks; removes finished ones.
void update_particles(engine::Sys& sys);
// With BKFR_TRACE_FX: once per second of the virtual clock, how many particles exist and show.
void trace_fx_visibility(engine::Sys& sys);

// Adds the effect runtime to the scene Update schedule being built.
void add_particle_systems(engine::ecs::World& world);

}  // namespace brickfire::particles
