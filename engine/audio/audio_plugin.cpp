/*
 * Carries the players and the listener of the world over to AudioOutput once per pass, and
 * installs what that pass needs. play_audio finds the listener, opens the frame with its
 * orientation, steps each player whose clip is in the store, and ends by handing the output the
 * list of entities that still have a player. The listener's position is not passed to begin_frame:
 * voice_params subtracts it, so spatial sounds arrive as offsets from the listener.
 */
#include "engine/audio/audio_plugin.hpp"

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/asset/asset_plugin.hpp"
#include "engine/base/fatal.hpp"
#include "engine/math/plugin.hpp"
#include "engine/math/transform.hpp"

namespace engine::audio {
namespace {

using ecs::Opt;

// Where the listener is and which way it faces, in world space.
struct ListenerPose {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
    glm::vec3 up{0.0f, 1.0f, 0.0f};
};

// The comparison is false for a NaN length as well, so zero, tiny, NaN and infinite vectors all
// end up as the fallback and the division never sees them.
glm::vec3 unit_or(glm::vec3 v, glm::vec3 fallback) {
    const float length = glm::length(v);
    return length > 1e-6f && std::isfinite(length) ? v / length : fallback;
}

ListenerPose listener_pose(const SpatialListener& listener, const math::GlobalTransform& place) {
    const glm::vec3 left = place.transform_point(listener.left_ear);
    const glm::vec3 right = place.transform_point(listener.right_ear);
    ListenerPose pose;
    pose.position = (left + right) * 0.5f;
    pose.forward = unit_or(-glm::vec3(place.matrix[2]), {0.0f, 0.0f, -1.0f});
    // Ears at the same point give no direction, so the entity's own X axis stands in, and world X
    // if that is degenerate too.
    const glm::vec3 right_axis = unit_or(right - left, unit_or(glm::vec3(place.matrix[0]), {1.0f, 0.0f, 0.0f}));
    // The order of the operands matters: right (1,0,0) crossed with forward (0,0,-1) gives up
    // (0,1,0), while the reverse would point down.
    pose.up = unit_or(glm::cross(right_axis, pose.forward), {0.0f, 1.0f, 0.0f});
    return pose;
}

// The first match wins and further listeners are ignored. With none, the default pose hears from
// the origin, facing -Z.
ListenerPose find_listener(app::Sys& sys) {
    for (auto [entity, listener, place] : sys.query<SpatialListener, math::GlobalTransform>()) {
        return listener_pose(listener, place);
    }
    return {};
}

// Negative, NaN and infinite factors would be refused by OpenAL or blow up the mix: silence.
float non_negative(float value) { return std::isfinite(value) && value > 0.0f ? value : 0.0f; }

VoiceParams voice_params(const PlaybackSettings& settings, const math::GlobalTransform* place,
                         const ListenerPose& listener, float global_volume) {
    VoiceParams params;
    params.gain = settings.muted ? 0.0f : non_negative(settings.volume) * global_volume;
    params.pitch = non_negative(settings.speed);
    params.looping = settings.mode == PlaybackMode::Loop;
    params.paused = settings.paused;
    params.spatial = settings.spatial;
    if (settings.spatial && place != nullptr) {
        // The offset stays in world axes: a player at x = 10, a listener at x = 4 and a scale of
        // 0.5 give x = 3.
        params.offset = (place->translation() - listener.position) * settings.spatial_scale;
    }
    return params;
}

// Once and Loop fall through and leave the entity untouched.
void end_player(ecs::Commands& commands, ecs::Entity entity, PlaybackMode mode) {
    if (mode == PlaybackMode::Despawn) {
        commands.despawn(entity);
    } else if (mode == PlaybackMode::Remove) {
        commands.remove<AudioPlayer>(entity);
        commands.remove<PlaybackSettings>(entity);
    }
}

// An empty handle counts as failed because no load will ever fill it. Without a server, any other
// clip is taken as still on its way.
bool load_failed(const asset::AssetServer* server, const asset::Handle<AudioClip>& clip) {
    return clip.is_none() || (server != nullptr && server->load_state(clip) == asset::LoadState::Failed);
}

}  // namespace

void play_audio(app::Sys& sys) {
    AudioOutput* output = sys.resource_mut<AudioOutput>();
    if (output == nullptr) {
        return;
    }
    const auto* clips = sys.resource<asset::Assets<AudioClip>>();
    const auto* server = sys.resource<asset::AssetServer>();
    const GlobalVolume* global = sys.resource<GlobalVolume>();
    const float global_volume = global != nullptr ? non_negative(global->volume) : 1.0f;
    const app::RealTime* clock = sys.resource<app::RealTime>();
    const double delta = clock != nullptr ? clock->delta : 0.0;

    const ListenerPose listener = find_listener(sys);
    output->begin_frame(listener.forward, listener.up);
    std::vector<ecs::Entity> playing;
    for (auto [entity, player, settings, place] :
         sys.query<AudioPlayer, Opt<PlaybackSettings>, Opt<math::GlobalTransform>>()) {
        // Listed before its clip is looked up, so a player whose clip is still loading also counts
        // as present in release_except.
        playing.push_back(entity);
        const PlaybackSettings chosen = settings != nullptr ? *settings : PlaybackSettings{};
        const AudioClip* clip = clips != nullptr ? clips->get(player.clip) : nullptr;
        // Stays Playing when the clip is neither stored nor failed, which keeps a loading player
        // from being despawned or removed early.
        VoiceStatus status = VoiceStatus::Playing;
        if (clip != nullptr) {
            status = output->step(entity, player.clip.id(), *clip, voice_params(chosen, place, listener, global_volume),
                                  delta);
        } else if (load_failed(server, player.clip)) {
            output->finish(entity, player.clip.id());
            status = VoiceStatus::Finished;
        }
        if (status == VoiceStatus::Finished) {
            end_player(sys.commands(), entity, chosen.mode);
        }
    }
    output->release_except(playing, [clips](asset::AssetId id) { return clips != nullptr && clips->contains(id); });
}

std::function<void(app::App&)> audio_plugin(AudioPluginSettings settings) {
    // The settings are captured by value because the returned function runs after audio_plugin has
    // ended.
    return [settings](app::App& app) {
        auto* server = app.world().resource_mut<asset::AssetServer>();
        if (server == nullptr) {
            fatal("the audio plugin needs the asset plugin added before it");
        }
        register_audio_loader(*server);
        asset::register_asset<AudioClip>(app);
        app.insert_resource(AudioOutput(settings.device, settings.loopback_rate));
        app.init_resource<GlobalVolume>();
        // Running after the transform systems lets the pass read this frame's GlobalTransform
        // values.
        app.add_systems<app::PostUpdate>(
            BKFR_SYSTEM(play_audio).in_set(AudioSystems{}).after(math::TransformSystems{}));
    };
}

}  // namespace engine::audio
