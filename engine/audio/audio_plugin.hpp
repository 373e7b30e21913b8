#pragma once
// The audio module in the app: the clip loader and store, the output device as a resource and
// the audio pass that drives every AudioPlayer from its settings and place each frame.

#include <cstdint>
#include <functional>

#include "engine/app/app.hpp"
#include "engine/audio/components.hpp"
#include "engine/audio/output.hpp"

namespace engine::audio {

struct AudioPluginSettings {
    AudioDevice device = AudioDevice::System;
    uint32_t loopback_rate = 44100;  // frames per second of the Loopback device
};

// The PostUpdate set of the audio pass; it runs after transform propagation.
struct AudioSystems {};

// Starts, updates and ends the players: volume, speed, pause, mute, loop and place reach their
// sources; a clip that could not be loaded counts as played to its end at once (silence). A
// player that ends despawns its entity or loses its player as its mode says. Real time drives it,
// so sound goes on while the game clock is paused.
void play_audio(app::Sys& sys);

// Adds AudioClip loading (the asset plugin must be there first), AudioOutput, GlobalVolume and
// play_audio. Add it with `app.add_plugin("engine::audio", audio_plugin(settings))`.
std::function<void(app::App&)> audio_plugin(AudioPluginSettings settings = {});

}  // namespace engine::audio
