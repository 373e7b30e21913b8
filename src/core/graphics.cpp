/*
 * Turns the player's options and the map's post-process profile into components on the 3D cameras.
 * On each run, apply_graphics_settings gathers the cameras and returns early unless something
 * relevant changed. Otherwise it looks up the profile, finds the lowest and highest camera order,
 * and queues one CameraPlan per camera. Effects are split by draw order: ambient occlusion, motion
 * blur and temporal anti-aliasing go to the lowest order, while bloom, grading, lens effects and
 * the edge filters go to the highest. The planning functions touch no engine state, so only the
 * last function reads or changes the world.
 */
#include "src/core/graphics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/render/camera.hpp"
#include "engine/render/settings.hpp"
#include "src/armory/preview_camera.hpp"
#include "src/core/app_resources.hpp"

namespace brickfire::graphics {

namespace {

namespace render = engine::render;
using settings::AntiAliasing;

// Letters outside A to Z compare byte for byte. The size check has to come first, because
// std::equal reads as many characters from `b` as `a` has.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The effect of the profile unless it is absent or switched off by "enabled" or "active".
const Effect* enabled(const Profile* profile, const std::optional<Effect> Profile::*member) {
    // An empty optional<bool> is not equal to false, so an effect that gives neither switch
    // passes. The result points into `profile` and is valid only as long as that is.
    const std::optional<Effect>* effect = profile ? &(profile->*member) : nullptr;
    if (effect == nullptr || !*effect || (*effect)->enabled == false || (*effect)->active == false) {
        return nullptr;
    }
    return &**effect;
}

render::Bloom bloom_of(const Effect& e) {
    render::Bloom bloom;
    // An intensity of 3 gives 0.36; 5 would give 0.6 and is capped at 0.5.
    bloom.intensity = std::min(e.intensity.value_or(0.0f) * 0.12f, 0.5f);
    // A negative threshold would give NaN through the power; no bloom threshold is below 0.
    bloom.threshold = std::pow(std::max(e.threshold.value_or(1.0f), 0.0f), 2.2f);
    // The clamp and division give 0.1 to 1.0, and the outer maximum lifts the low end: diffusion 7
    // gives 0.7, diffusion 1 gives 0.15 instead of 0.1.
    bloom.high_pass_frequency = std::max(0.15f, std::clamp(e.diffusion.value_or(7.0f), 1.0f, 10.0f) / 10.0f);
    bloom.low_frequency_boost = 0.0f;
    bloom.low_frequency_boost_curvature = 0.95f;
    bloom.threshold_softness = 0.5f;
    bloom.composite_mode = render::Bloom::Composite::Additive;
    bloom.max_mip_dimension = 512;
    bloom.scale = glm::vec2(1.0f);
    return bloom;
}

render::ColorGrading grading_of(const Effect& e) {
    render::ColorGrading grading;
    // Brightness is a linear percentage while exposure is a power of two: 100 gives log2(2) = 1,
    // and a missing value gives 0. The floor of 0.01 keeps -100 and below from reaching log2 of
    // zero or of a negative number.
    grading.global.exposure = std::log2(std::max(1.0f + e.brightness.value_or(0.0f) / 100.0f, 0.01f));
    grading.global.temperature = e.temperature.value_or(0.0f) / 100.0f;
    // Degrees to radians: 180 becomes about 3.1416.
    grading.global.hue = e.hue_shift.value_or(0.0f) * 0.017453292f;
    // Percentages become factors around a neutral 1: 20 gives 1.2, -100 gives 0.
    const float saturation = 1.0f + e.saturation.value_or(0.0f) / 100.0f;
    const float contrast = 1.0f + e.contrast.value_or(0.0f) / 100.0f;
    // The profile has one value for the whole tonal range, so all three sections get the same
    // factors.
    for (render::ColorGradingSection* section : {&grading.shadows, &grading.midtones, &grading.highlights}) {
        section->saturation = saturation;
        section->contrast = contrast;
    }
    return grading;
}

void plan_first_camera(const settings::Settings& options, const Profile* profile, CameraPlan& plan) {
    // Ambient occlusion is left out under MSAA. The profile only switches it on or off here;
    // quality and thickness are fixed, and the effect's own intensity is not read.
    if (options.anti_aliasing != AntiAliasing::Msaa && options.ambient_occlusion &&
        enabled(profile, &Profile::ambient_occlusion)) {
        plan.ambient_occlusion =
            render::ScreenSpaceAmbientOcclusion{render::ScreenSpaceAmbientOcclusion::Quality::Medium, 0.25f};
    }
    // The shutter angle becomes a fraction of a full turn: the default 270 gives 0.75.
    if (const Effect* e = enabled(profile, &Profile::motion_blur); e && options.motion_blur) {
        // Zero taps would blur nothing and divide by zero: at least one.
        plan.motion_blur =
            render::MotionBlur{e->shutter_angle.value_or(270.0f) / 360.0f, std::max(e->sample_count.value_or(10u), 1u)};
    }
    if (options.anti_aliasing == AntiAliasing::Taa) {
        plan.temporal_anti_aliasing = render::TemporalAntiAliasing{true};
    }
}

void plan_last_camera(const settings::Settings& options, const Profile* profile, CameraPlan& plan) {
    auto effect = [profile](const std::optional<Effect> Profile::*member) { return enabled(profile, member); };
    if (const Effect* e = effect(&Profile::bloom); e && options.bloom) {
        plan.bloom = bloom_of(*e);
    }
    if (const Effect* e = effect(&Profile::chromatic_aberration); e && options.chromatic_aberration) {
        plan.chromatic_aberration = render::ChromaticAberration{e->intensity.value_or(0.0f) * 0.05f, 8, {}};
    }
    // Grading has no player option, so the profile alone decides; without the effect the plan
    // keeps its default grading.
    if (const Effect* e = effect(&Profile::color_grading)) {
        plan.color_grading = grading_of(*e);
    }
    // No option of its own: distortion stays while either chromatic aberration or bloom is on, and
    // goes when both are off. An intensity of 30 becomes 0.15.
    if (const Effect* e = effect(&Profile::lens_distortion); e && (options.chromatic_aberration || options.bloom)) {
        plan.lens_distortion = render::LensDistortion{e->intensity.value_or(0.0f) / 100.0f * 0.5f, 1.0f,
                                                      glm::vec2(1.0f), glm::vec2(0.5f), 0.0f};
    }
    if (options.anti_aliasing == AntiAliasing::Smaa) {
        plan.smaa = render::Smaa{render::Smaa::Preset::High};
    } else if (options.anti_aliasing == AntiAliasing::Fxaa) {
        plan.fxaa = render::Fxaa{true, render::Sensitivity::High, render::Sensitivity::High};
    }
}

// The removal is queued before the insertion, so an empty value clears what an earlier pass left
// behind. In the reverse order the new component would be removed again.
template <typename C>
void put(engine::ecs::Commands& commands, engine::ecs::Entity camera, const std::optional<C>& value) {
    commands.remove<C>(camera);
    if (value) {
        commands.insert(camera, C(*value));
    }
}

// Map name and camera count of the last pass. It is empty until the first one, so the first run
// can't be skipped.
struct LastApplication {
    std::optional<std::pair<std::string, size_t>> record;
};

}  // namespace

const Profile* choose_profile(const tables::ProfilesTable& table, std::string_view map) {
    // The prefix test is case-sensitive, unlike the name match below, and a name shorter than five
    // characters simply fails it: "lobby_2" uses the menu profile, "Lobby" is looked up as itself.
    const std::string_view wanted = map.substr(0, 5) == "lobby" ? std::string_view("Menu_Custom") : map;
    const std::string* best = nullptr;
    const Profile* found = nullptr;
    // A lookup by key would be case-sensitive, so the whole table is scanned. Keeping the smallest
    // matching name makes the choice independent of iteration order.
    for (const auto& [name, profile] : table) {
        if (equal_ignoring_ascii_case(name, wanted) && (best == nullptr || name < *best)) {
            best = &name;
            found = &profile;
        }
    }
    if (found != nullptr) {
        return found;
    }
    auto fallback = table.find("DefaultGraphics");
    return fallback == table.end() ? nullptr : &fallback->second;
}

CameraPlan plan_camera(const settings::Settings& options, const Profile* profile, int64_t order, int64_t lowest,
                       int64_t highest) {
    CameraPlan plan;
    // The sample count goes to every camera, whatever its order; the effects depend on the order.
    plan.msaa_samples = options.anti_aliasing == AntiAliasing::Msaa ? 4 : 1;
    // Two separate tests, not an either-or: a lone camera is both lowest and highest and gets both
    // sets. Cameras that share an extreme order each get that set, and those in between get no
    // effects.
    if (order == lowest) {
        plan_first_camera(options, profile, plan);
    }
    if (order == highest) {
        plan_last_camera(options, profile, plan);
    }
    return plan;
}

void apply_graphics_settings(engine::Sys& sys) {
    engine::ecs::World& world = sys.world();
    // Collected up front because the lowest and highest order must be known before a single camera
    // can be planned.
    std::vector<std::pair<engine::ecs::Entity, int64_t>> cameras;
    for (auto [entity, camera] : sys.query<render::Camera, engine::ecs::With<render::PerspectiveProjection>,
                                           engine::ecs::Without<armory::PreviewCamera>>()) {
        cameras.emplace_back(entity, camera.order);
    }
    bool camera_added = false;
    for ([[maybe_unused]] auto item : sys.query<engine::ecs::With<render::PerspectiveProjection>,
                                                engine::ecs::Added<render::PerspectiveProjection>>()) {
        camera_added = true;
    }
    const std::string& map = sys.res<CurrentMap>().name;
    LastApplication& last = sys.local<LastApplication>();
    // The count also catches a removed camera, after which another one may have become first or
    // last and need its effects.
    const bool same_record = last.record && last.record->first == map && last.record->second == cameras.size();
    if (!world.resource_changed<settings::Settings>() && !camera_added && same_record) {
        return;
    }
    last.record = std::pair{map, cameras.size()};
    const settings::Settings& options = sys.res<settings::Settings>();
    // Compared through read-only access first, so an equal value leaves the resource untouched.
    if (const auto* present = world.resource<render::RenderSettings>(); present && present->vsync != options.vsync) {
        world.resource_mut<render::RenderSettings>()->vsync = options.vsync;
    }
    // The profile points into the table, so the table has to outlive the loop over the cameras
    // below.
    const Profile* profile = choose_profile(tables::postprocess_profiles(sys.res<DataDir>().path), map);
    // The extremes start reversed so that the first camera sets both. With no cameras they are
    // never used.
    int64_t lowest = std::numeric_limits<int64_t>::max();
    int64_t highest = std::numeric_limits<int64_t>::min();
    for (const auto& [entity, order] : cameras) {
        lowest = std::min(lowest, order);
        highest = std::max(highest, order);
    }
    engine::ecs::Commands& commands = sys.commands();
    for (const auto& [entity, order] : cameras) {
        const CameraPlan plan = plan_camera(options, profile, order, lowest, highest);
        // The camera is copied whole so that its other fields survive, and re-inserted only when
        // the sample count differs.
        if (const auto* camera = world.get<render::Camera>(entity); camera->msaa_samples != plan.msaa_samples) {
            render::Camera changed = *camera;
            changed.msaa_samples = plan.msaa_samples;
            commands.insert(entity, std::move(changed));
        }
        commands.insert(entity, render::Hdr{});
        put(commands, entity, plan.ambient_occlusion);
        put(commands, entity, plan.motion_blur);
        put(commands, entity, plan.temporal_anti_aliasing);
        put(commands, entity, plan.bloom);
        put(commands, entity, plan.chromatic_aberration);
        put(commands, entity, plan.lens_distortion);
        put(commands, entity, plan.fxaa);
        put(commands, entity, plan.smaa);
        // Inserted even when the plan holds only the default, which resets the grading of a camera
        // that is no longer the last.
        commands.insert(entity, plan.color_grading);
    }
}

}  // namespace brickfire::graphics
