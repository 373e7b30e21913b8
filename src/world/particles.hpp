#pragma once
// The effect runtime: particle emitters and muzzle flashes built from glTF node extras, emission,
// particle motion and looks, the Burst-driven start and timed end of effects, and the batches
// that draw all particles of one texture, blend mode and layer set in one draw call.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/app/system.hpp"
#include "engine/asset/handle.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/material.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/render/camera.hpp"
#include "src/world/burst.hpp"
#include "src/world/particles_defs.hpp"

namespace brickfire::particles {

// At most this many particle entities exist at a time, over all emitters of the scene.
inline constexpr size_t max_live_particles = 600;

// The runtime state of an emitter node.
struct ParticleEmitter {
    std::vector<uint32_t> burst_counts;                // firings of each burst this cycle; missing entries read 0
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

// How a particle shows this frame: what its own material would hold, kept on the particle so
// that its batch reads it without a material per particle.
struct ParticleLook {
    glm::vec4 colour{0.0f};     // linear RGB from the sRGB colour, alpha clamped to 0..1
    glm::vec2 uv_scale{1.0f};   // the sheet frame: texture coordinates times this ...
    glm::vec2 uv_offset{0.0f};  // ... plus this
};

// One live particle.
struct Particle {
    std::shared_ptr<const ParticleSettings> settings;  // the emitter's, at emission
    glm::vec4 start_colour{1.0f};
    ParticleLook look;
    engine::asset::Handle<engine::asset::Image> texture;             // the emitter's sheet
    engine::asset::AlphaMode blend = engine::asset::AlphaMode::Add;  // Add, Blend or Multiply
    std::optional<engine::ecs::Entity> emitter;                      // set: moves with the emitter, in its local axes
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

// The particles of one texture, blend mode and set of render layers, drawn as one mesh of four
// world-space vertices per particle that build_particle_batches rebuilds each frame. Lives on a
// batch entity with the mesh, its particle material and the layers.
struct ParticleBatch {
    engine::asset::Handle<engine::asset::Image> texture;
    engine::asset::AlphaMode blend = engine::asset::AlphaMode::Add;
    uint64_t layers = 1;  // render layer mask
    engine::asset::Handle<engine::asset::Mesh> mesh;
};

// The fragment shaders of the particle material, by blend mode: the sheet times the particle's
// colour, unlit and without fog.
inline constexpr std::string_view additive_shader = "brickfire::particles::additive";
inline constexpr std::string_view alpha_shader = "brickfire::particles::alpha";
inline constexpr std::string_view multiply_shader = "brickfire::particles::multiply";

// The camera particles face: the first with PlayerCamera, else the first with PreviewCamera.
struct CameraView {
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};
std::optional<CameraView> find_particle_camera(engine::Sys& sys);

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
// Rebuilds the batch meshes from the live particles' placements and looks; alpha-blended batches
// are ordered back to front from the camera. Makes and removes batch entities as groups appear
// and empty.
void build_particle_batches(engine::Sys& sys);
// With BKFR_TRACE_FX: once per second of the virtual clock, how many particles exist and show.
void trace_fx_visibility(engine::Sys& sys);

// Adds the effect runtime to the scene Update schedule being built and registers the particle
// shaders. A second call while building the same scene adds nothing.
void add_particle_systems(engine::ecs::World& world);

}  // namespace brickfire::particles
