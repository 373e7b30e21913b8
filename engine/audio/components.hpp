#pragma once
// What the game puts on entities to make sound: a player with its clip and settings, and a
// listener on a camera. Changing a player's settings takes effect in the same frame's audio pass.

#include <glm/vec3.hpp>

#include "engine/asset/handle.hpp"
#include "engine/audio/audio_clip.hpp"

namespace engine::audio {

// What happens when a clip reaches its end.
enum class PlaybackMode {
    Once,     // stops and stays as it is
    Loop,     // starts over, forever
    Despawn,  // the entity is despawned with its descendants
    Remove,   // the player and its settings are removed from the entity
};

// How a player sounds. Volume is linear (1 = as recorded); a negative or NaN volume is silence,
// and a negative or NaN speed counts as 0.
struct PlaybackSettings {
    PlaybackMode mode = PlaybackMode::Once;
    float volume = 1.0f;
    float speed = 1.0f;
    bool paused = false;
    bool muted = false;
    // Spatial players sound from their GlobalTransform's position, heard from the listener; the
    // offset between the two is multiplied by `spatial_scale` (world metres to audio distance).
    bool spatial = false;
    glm::vec3 spatial_scale{1.0f};
};

// Plays `clip` with the entity's PlaybackSettings (defaults when it has none).
struct AudioPlayer {
    asset::Handle<AudioClip> clip;
};

// Hears the spatial players; put it on a camera entity. The ears are offsets in the entity's own
// space; the listener sits between them, facing the entity's forward (-Z).
struct SpatialListener {
    glm::vec3 left_ear{-0.15f, 0.0f, 0.0f};
    glm::vec3 right_ear{0.15f, 0.0f, 0.0f};
};

// Factor on every player's volume.
struct GlobalVolume {
    float volume = 1.0f;
};

}  // namespace engine::audio
