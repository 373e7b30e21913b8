// Emitters and flashes from the extras of newly spawned glTF nodes, and the registration of the
// whole effect runtime with its shaders.

#include <algorithm>
#include <string>

#include "engine/asset/asset_server.hpp"
#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/render/custom_shaders.hpp"
#include "engine/scene/components.hpp"
#include "src/core/scene.hpp"
#include "src/world/asset_dir.hpp"
#include "src/world/particle_shaders.hpp"
#include "src/world/particles.hpp"

namespace brickfire::particles {

namespace {

using engine::ecs::Entity;

// The seed of one registered setup system: every scene starts again from 0.
struct EmitterSeed {
    uint32_t value = 0;
};

// Flashes last at least this long, so that a firing is seen for at least a frame or so.
constexpr float min_flash_time = 0.02f;

const AssetDir* nearest_asset_dir(const engine::ecs::World& world, Entity entity) {
    for (Entity ancestor : engine::ecs::ancestors(world, entity)) {
        if (const AssetDir* dir = world.get<AssetDir>(ancestor)) {
            return dir;
        }
    }
    return nullptr;
}

// Map emitters that loop from their creation; every other emitter waits for a Burst.
bool plays_on_creation(const std::string& asset_dir, const ParticleSettings& settings) {
    return asset_dir.size() >= 5 && asset_dir.starts_with("maps/") && settings.v >= 2 && settings.play_on_awake &&
           settings.looping;
}

// The particle texture, loaded only when its name is one plain file name inside the folder.
engine::asset::Handle<engine::asset::Image> load_texture(engine::Sys& sys, const std::string& asset_dir,
                                                         const std::string& name) {
    if (!engine::is_plain_component(name)) {
        engine::log::get("brickfire::particles")
            ->warn("particle texture \"{}\" under {} is not a plain file name; not loaded", name, asset_dir);
        return {};
    }
    auto* server = sys.world().resource_mut<engine::asset::AssetServer>();
    if (server == nullptr) {
        return {};
    }
    return server->load<engine::asset::Image>(asset_dir + "/" + name);
}

FlashFire make_flash(const FlashDef& def) {
    return FlashFire{def.object, std::nullopt, std::max(def.time, min_flash_time), 0.0f};
}

// True when the scene being built already runs the effect runtime.
bool has_particle_systems(engine::ecs::World& world) {
    auto* registry = world.resource_mut<engine::app::Schedules>();
    engine::app::Schedule* update = registry ? registry->get<scene::Update>() : nullptr;
    if (update == nullptr) {
        return false;
    }
    const std::vector<std::string> names = update->order();
    return std::find(names.begin(), names.end(), "setup_particle_emitters") != names.end();
}

void register_particle_shaders(engine::ecs::World& world) {
    world.init_resource<engine::render::CustomShaders>();
    auto& custom = *world.resource_mut<engine::render::CustomShaders>();
    custom.add(std::string(additive_shader), shaders::particle_additive_frag());
    custom.add(std::string(alpha_shader), shaders::particle_alpha_frag());
    custom.add(std::string(multiply_shader), shaders::particle_multiply_frag());
}

}  // namespace

float next_random(uint32_t& state) {
    uint32_t x = state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state = x;
    return static_cast<float>(x % 100000u) / 100000.0f;
}

void start_emitter(ParticleEmitter& emitter, bool restart_at_cycle_end) {
    emitter.playing = true;
    emitter.time = 0.0f;
    emitter.rate_accumulator = 0.0f;
    emitter.burst_counts.assign(emitter.settings->bursts ? emitter.settings->bursts->size() : 0, 0u);
    emitter.restart_at_cycle_end = restart_at_cycle_end;
}

void setup_particle_emitters(engine::Sys& sys) {
    uint32_t& seed = sys.local<EmitterSeed>().value;
    for (auto [entity, extras] :
         sys.query<engine::scene::GltfExtras, engine::ecs::Added<engine::scene::GltfExtras>>()) {
        if (auto flash = read_flash_extras(extras.value)) {
            sys.commands().insert(entity, make_flash(flash->flash_fire));
        }
        auto particle = read_particle_extras(extras.value);
        if (!particle) {
            continue;
        }
        const AssetDir* dir = nearest_asset_dir(sys.world(), entity);
        if (dir == nullptr) {
            continue;
        }
        seed = seed * 1664525u + 1013904223u;
        ParticleEmitter emitter;
        emitter.settings = std::make_shared<const ParticleSettings>(std::move(particle->particle));
        emitter.texture = load_texture(sys, dir->path, particle->particle_texture);
        emitter.random_state = seed | 1u;
        if (plays_on_creation(dir->path, *emitter.settings)) {
            start_emitter(emitter, true);
        }
        sys.commands().insert(entity, std::move(emitter));
    }
}

void add_particle_systems(engine::ecs::World& world) {
    using engine::app::chain;
    // The lobby registers the runtime for its preview, and the armory preview may do so again.
    if (has_particle_systems(world)) {
        return;
    }
    register_particle_shaders(world);
    scene::add_scene_systems<scene::Update>(
        world, chain(BKFR_SYSTEM(setup_particle_emitters), BKFR_SYSTEM(fire_bursts), BKFR_SYSTEM(expire_flashes),
                     BKFR_SYSTEM(emit_particles), BKFR_SYSTEM(update_particles), BKFR_SYSTEM(build_particle_batches)));
    scene::add_scene_systems<scene::Update>(world, BKFR_SYSTEM(trace_fx_visibility));
}

}  // namespace brickfire::particles
