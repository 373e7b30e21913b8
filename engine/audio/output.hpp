#pragma once
// The sound output: an OpenAL Soft device and context, one buffer per clip in use and one
// source per playing entity. Without a sound device the output is silent and only keeps time,
// so one-shot players still end after their clip's length.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>  // handle.hpp uses std::exchange
#include <vector>

#include <glm/vec3.hpp>

#include "engine/asset/handle.hpp"
#include "engine/audio/audio_clip.hpp"
#include "engine/ecs/entity.hpp"

namespace engine::audio {

enum class AudioDevice {
    System,    // the default output OpenAL Soft finds (ALSA, PulseAudio, PipeWire, its null driver)
    Loopback,  // no backend: mixed only when render() asks, for exact, faster-than-real-time checks
    None,      // silent on purpose
};

// What one entity's voice should do this frame.
struct VoiceParams {
    float gain = 1.0f;   // linear, >= 0
    float pitch = 1.0f;  // playback speed, >= 0
    bool looping = false;
    bool paused = false;
    bool spatial = false;
    glm::vec3 offset{0.0f};  // from the listener, in audio units, world axes (spatial only)
};

enum class VoiceStatus { Playing, Finished };

class AudioOutput {
public:
    // Opens `device`. A device that cannot be opened gives a silent output and one warning.
    explicit AudioOutput(AudioDevice device = AudioDevice::System, uint32_t loopback_rate = 44100);
    ~AudioOutput();
    AudioOutput(AudioOutput&&) noexcept;
    AudioOutput& operator=(AudioOutput&&) noexcept;

    // True when sound really reaches a device (or the loopback mixer).
    bool active() const;

    // Loopback only: mixes `frames` frames of everything playing and returns them as interleaved
    // stereo floats (left, right). Empty for other devices.
    std::vector<float> render(size_t frames);

    // The audio pass of one frame: the listener's facing (world axes), then one step per voice.
    void begin_frame(glm::vec3 forward, glm::vec3 up);
    // Plays, updates or keeps time for the voice of `entity`. Once Finished, a voice stays
    // finished until its clip changes.
    VoiceStatus step(ecs::Entity entity, asset::AssetId clip_id, const AudioClip& clip, const VoiceParams& params,
                     double real_delta);
    // Marks the voice of `entity` finished without sound (its clip could not be loaded).
    void finish(ecs::Entity entity, asset::AssetId clip_id);
    // Drops the voices of entities not in `keep`, and the buffers no remaining voice uses whose
    // clip `clip_alive` says is gone.
    void release_except(const std::vector<ecs::Entity>& keep, const std::function<bool(asset::AssetId)>& clip_alive);
    size_t voice_count() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::audio
