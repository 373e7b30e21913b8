// Bursts and flashes: a Burst starts the flashes and emitters below a model, a flash binds the
// emitters below its object and ends them (with their particles) when its time runs out; and the
// once-a-second visibility trace.

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/app/time.hpp"
#include "engine/base/log.hpp"
#include "engine/ecs/hierarchy.hpp"
#include "engine/math/transform.hpp"
#include "engine/math/visibility.hpp"
#include "engine/render/camera.hpp"
#include "src/world/particles.hpp"
#include "src/world/particles_trace.hpp"

namespace brickfire::particles {

namespace {

using engine::ecs::Entity;
using engine::ecs::World;

// The flash's target, resolved at its first firing among the Burst entity's descendants.
Entity flash_target(const World& world, FlashFire& flash, Entity flash_entity, const std::vector<Entity>& below) {
    // The lookup runs once and its result is kept, including the fallback to the flash entity when
    // no descendant has the name. The list is breadth first, so of several equal names the one
    // nearest the root wins.
    if (!flash.target) {
        flash.target = flash_entity;
        if (flash.object) {
            auto named = std::find_if(below.begin(), below.end(), [&](Entity e) {
                const auto* name = world.get<engine::ecs::Name>(e);
                return name != nullptr && name->value == *flash.object;
            });
            if (named != below.end()) {
                flash.target = *named;
            }
        }
    }
    return *flash.target;
}

// Fires one flash: binds and starts the emitters at and below its target; returns them all.
std::vector<Entity> fire_flash(World& world, Entity flash_entity, const std::vector<Entity>& below) {
    // Dereferenced without a test, so callers must pass an entity that has a FlashFire; fire_burst
    // filters for that.
    FlashFire& flash = *world.get_mut<FlashFire>(flash_entity);
    const Entity target = flash_target(world, flash, flash_entity, below);
    // Saved before the reset because the loop below must know whether the flash was still running
    // when this firing came.
    const float old_remaining = flash.remaining;
    // Firing again resets the time and does not add to it: with 0.1 s left of 0.3 s, the flash has
    // 0.3 s again.
    flash.remaining = flash.time;
    std::vector<Entity> group{target};
    // The target may have died since it was first looked up, so its descendants are walked only
    // while it is alive.
    if (world.alive(target)) {
        const std::vector<Entity> under = engine::ecs::descendants_breadth_first(world, target);
        group.insert(group.end(), under.begin(), under.end());
    }
    for (Entity e : group) {
        ParticleEmitter* emitter = world.get_mut<ParticleEmitter>(e);
        if (emitter == nullptr) {
            continue;
        }
        // An emitter has one flash at a time, so the last one to fire it decides when it stops.
        emitter->flash = flash_entity;
        // A running emitter of a running flash runs on.
        if (!(old_remaining > 0.0f && emitter->playing)) {
            // Looping is passed on only for v of 2 or more; below that advance_cycle gives one
            // particle and stops.
            start_emitter(*emitter, emitter->settings->looping && emitter->settings->v >= 2);
        }
    }
    // The group also holds entities without an emitter, which is harmless to fire_burst, as it
    // uses the list only to look entities up.
    return group;
}

// Works in two passes: flashes first, then the emitters that no fired flash has covered. The order
// matters because the second pass relies on the handled set filled by the first.
void fire_burst(World& world, Entity root) {
    const std::vector<Entity> below = engine::ecs::descendants_breadth_first(world, root);
    std::vector<Entity> flashes;
    std::copy_if(below.begin(), below.end(), std::back_inserter(flashes),
                 [&](Entity e) { return world.has<FlashFire>(e); });
    std::optional<Entity> chosen;
    // With a Barrel on the root and at least two flashes, a single flash fires per Burst, picked
    // by the counter: 3 flashes and counter 4 give index 1. The counter is only read here. Without
    // a Barrel, or with one flash, every flash found fires.
    if (const Barrel* barrel = world.get<Barrel>(root); barrel != nullptr && flashes.size() >= 2) {
        chosen = flashes[barrel->counter % flashes.size()];
    }
    // Groups can overlap when one flash's target lies below another's, and the set absorbs such
    // repeats.
    std::unordered_set<Entity> handled;
    for (Entity flash : flashes) {
        if (chosen && flash != *chosen) {
            continue;
        }
        for (Entity e : fire_flash(world, flash, below)) {
            handled.insert(e);
        }
    }
    for (Entity e : below) {
        // The pointer is null both for handled entities and for those without an emitter. Without
        // the handled test, a looping emitter just started by its flash would be started again
        // with false.
        if (ParticleEmitter* emitter = handled.contains(e) ? nullptr : world.get_mut<ParticleEmitter>(e)) {
            start_emitter(*emitter, false);
        }
    }
}

}  // namespace

void fire_bursts(engine::Sys& sys) {
    // Bursts are applied to the world one after the other, so a second Burst for the same model in
    // one frame already sees its flashes running.
    for (const Burst& burst : sys.read<Burst>()) {
        fire_burst(sys.world(), burst.entity);
    }
}

void expire_flashes(engine::Sys& sys) {
    const float dt = sys.res<engine::app::VirtualTime>().delta_secs();
    std::vector<Entity> ended;
    for (auto [entity, flash] : sys.query<engine::ecs::Mut<FlashFire>>()) {
        // Idle flashes are skipped, so a flash enters the ended list only in the frame its time
        // runs out. The negated comparison also treats NaN as not running.
        if (!(flash.remaining > 0.0f)) {
            continue;
        }
        // With 0.01 s left and a 0.016 s frame the value falls to -0.006 and the flash ends now.
        // It then stays at or below zero until the next firing.
        flash.remaining -= dt;
        if (!(flash.remaining > 0.0f)) {
            ended.push_back(entity);
        }
    }
    if (ended.empty()) {
        return;
    }
    auto is_ended = [&](const std::optional<Entity>& flash) {
        return flash && std::find(ended.begin(), ended.end(), *flash) != ended.end();
    };
    for (auto [entity, emitter] : sys.query<engine::ecs::Mut<ParticleEmitter>>()) {
        // Only playing is cleared. The binding stays, and the next firing of a flash writes it
        // anew.
        if (is_ended(emitter.flash)) {
            emitter.playing = false;
        }
    }
    for (auto [entity, particle] : sys.query<Particle>()) {
        // Particles are matched by the flash they were born with, not through their emitter, so
        // those of an emitter since bound elsewhere go too.
        if (is_ended(particle.flash)) {
            sys.commands().despawn(entity);
        }
    }
}

namespace {

std::string_view alpha_mode_name(engine::asset::AlphaMode mode) {
    using engine::asset::AlphaMode;
    // Having no default label lets compilers warn when an enumerator is added without a name here.
    switch (mode) {
        case AlphaMode::Opaque: return "Opaque";
        case AlphaMode::Mask: return "Mask";
        case AlphaMode::Blend: return "Blend";
        case AlphaMode::Premultiplied: return "Premultiplied";
        case AlphaMode::Add: return "Add";
        case AlphaMode::Multiply: return "Multiply";
    }
    return "?";
}

// "[sx, sy, sz] Some(([r, g, b, a], Mode))" for the first particle, "None" without one.
std::string first_particle_sample(engine::Sys& sys) {
    // The loop returns in its first pass; it serves only to fetch one match.
    for (auto [entity, particle, global] : sys.query<Particle, engine::math::GlobalTransform>()) {
        const glm::vec3 scale = global.to_scale_rotation_translation().scale;
        return fmt::format("{} Some(({}, {}))", trace::vec(scale, 2), trace::vec(particle.look.colour, 3),
                           alpha_mode_name(particle.blend));
    }
    return "None";
}

// The batches some view drew this frame.
std::vector<const ParticleBatch*> drawn_batches(engine::Sys& sys) {
    // The pointers lead into the batch components themselves, so the list must not outlive changes
    // to them; trace_fx_visibility uses it within one call.
    std::vector<const ParticleBatch*> out;
    for (auto [entity, batch, seen] : sys.query<ParticleBatch, engine::math::ViewVisibility>()) {
        if (seen.visible) {
            out.push_back(&batch);
        }
    }
    return out;
}

bool in_any(const std::vector<const ParticleBatch*>& batches, const Particle& particle, uint64_t layers) {
    return std::any_of(batches.begin(), batches.end(), [&](const ParticleBatch* batch) {
        // Texture, blend and layers must all match. Layer masks are compared for equality, so
        // sharing some layers is not enough.
        return batch->texture == particle.texture && batch->blend == particle.blend && batch->layers == layers;
    });
}

}  // namespace

void trace_fx_visibility(engine::Sys& sys) {
    if (!trace::enabled()) {
        return;
    }
    const auto& clock = sys.res<engine::app::VirtualTime>();
    // True in the first frame after each whole second: elapsed 3.005 with delta 0.016 logs, and
    // the next frame at 3.021 does not. With a delta of 0 nothing is logged, since the comparison
    // is strict.
    if (!(std::fmod(clock.elapsed, 1.0) < clock.delta)) {
        return;
    }
    size_t total = 0;
    size_t inherited = 0;
    size_t drawn = 0;
    // A particle shows in a view when its batch does.
    const std::vector<const ParticleBatch*> batches = drawn_batches(sys);
    for (auto [entity, particle, inherited_visibility, layers] :
         sys.query<Particle, engine::ecs::Opt<engine::math::InheritedVisibility>,
                   engine::ecs::Opt<engine::render::RenderLayers>>()) {
        ++total;
        // A particle without an InheritedVisibility counts as hidden.
        const bool visible = inherited_visibility != nullptr && inherited_visibility->visible;
        inherited += visible ? 1 : 0;
        // A particle without RenderLayers is compared using the default mask. Only particles
        // already counted as inherited can count as drawn, so drawn never exceeds inherited.
        drawn +=
            visible && in_any(batches, particle, layers ? layers->mask : engine::render::RenderLayers{}.mask) ? 1 : 0;
    }
    engine::log::get("brickfire::particles")
        ->info("fx vis: {} particles, {} inherited, {} drawn; {}", total, inherited, drawn, first_particle_sample(sys));
}

}  // namespace brickfire::particles
