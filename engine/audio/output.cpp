/*
 * Turns per-entity sound requests into OpenAL sources, and counts seconds instead when there is no
 * context. Each frame, begin_frame() selects the context and turns the listener, step() moves one
 * voice on and reports Playing or Finished, and release_except() clears away what is left over. A
 * voice keeps its finished flag between frames, so a one-shot does not start over while the same
 * clip is asked for. Clip data is uploaded once per buffer entry and shared by the voices that
 * play it.
 */
#include "engine/audio/output.hpp"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include "engine/base/log.hpp"

namespace engine::audio {
namespace {

std::shared_ptr<spdlog::logger> logger() { return log::get("engine::audio"); }

// A source of 0 means none has been generated, which stays so for voices that only keep time.
// `started` records that alSourcePlay was called, so a voice first seen paused is still played
// once the pause ends.
struct Voice {
    ALuint source = 0;
    asset::AssetId clip = 0;
    bool started = false;
    bool finished = false;
    double silent_elapsed = 0.0;  // seconds of clip played, when there is no device
};

struct Buffer {
    ALuint name = 0;
};

}  // namespace

struct AudioOutput::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool loopback = false;
    LPALCRENDERSAMPLESSOFT render_samples = nullptr;
    std::unordered_map<ecs::Entity, Voice> voices;
    std::unordered_map<asset::AssetId, Buffer> buffers;

    // OpenAL refuses to delete a buffer that a source still holds, so the sources go first. The
    // context must stop being current before it is destroyed, and the device closes last.
    ~Impl() {
        for (auto& [entity, voice] : voices) {
            drop_source(voice);
        }
        for (auto& [id, buffer] : buffers) {
            make_current();
            alDeleteBuffers(1, &buffer.name);
        }
        if (context != nullptr) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device != nullptr) {
            alcCloseDevice(device);
        }
    }

    bool active() const { return context != nullptr; }
    // OpenAL calls act on the current context, so with several outputs alive each must select its
    // own before touching sources or buffers. Does nothing for a silent output.
    void make_current() const {
        if (context != nullptr && alcGetCurrentContext() != context) {
            alcMakeContextCurrent(context);
        }
    }

    void open_system() {
        device = alcOpenDevice(nullptr);
        if (device == nullptr) {
            logger()->warn("no sound device could be opened; the game runs without sound");
            return;
        }
        context = alcCreateContext(device, nullptr);
        if (context == nullptr) {
            logger()->warn("the sound device refused a context; the game runs without sound");
        }
    }

    void open_loopback(uint32_t rate) {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render_samples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        device = open != nullptr ? open(nullptr) : nullptr;
        // A device that opened without the mixing function stays in `device` for the destructor to
        // close.
        if (device == nullptr || render_samples == nullptr) {
            logger()->warn("the loopback sound device is not available; the game runs without sound");
            return;
        }
        loopback = true;
        // Key and value pairs ended by 0. Stereo floats match the two floats per frame that
        // render() allocates.
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY,
                                     static_cast<ALCint>(rate),
                                     ALC_HRTF_SOFT,
                                     ALC_FALSE,
                                     0};
        context = alcCreateContext(device, attributes);
        if (context == nullptr) {
            logger()->warn("the loopback sound device refused a context; the game runs without sound");
        }
    }

    ALuint buffer_for(asset::AssetId id, const AudioClip& clip) {
        auto [it, added] = buffers.try_emplace(id);
        if (added) {
            alGenBuffers(1, &it->second.name);
            const ALenum format = clip.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
            // The size is in bytes: one second of stereo at 44100 Hz is 88200 samples, so 176400
            // bytes. OpenAL copies the data, so the clip need not outlive this call.
            alBufferData(it->second.name, format, clip.samples.data(),
                         static_cast<ALsizei>(clip.samples.size() * sizeof(int16_t)),
                         static_cast<ALsizei>(clip.sample_rate));
        }
        return it->second.name;
    }

    void drop_source(Voice& voice) {
        if (voice.source != 0) {
            make_current();
            alSourceStop(voice.source);
            alDeleteSources(1, &voice.source);
            voice.source = 0;
        }
    }

    void restart(Voice& voice, asset::AssetId clip) {
        // The source must go first: overwriting the voice would lose its name and leak it.
        drop_source(voice);
        voice = Voice{};
        voice.clip = clip;
    }

    static void apply(ALuint source, const VoiceParams& params) {
        alSourcef(source, AL_GAIN, params.gain);
        alSourcef(source, AL_PITCH, params.pitch);
        alSourcei(source, AL_LOOPING, params.looping ? AL_TRUE : AL_FALSE);
        alSourcei(source, AL_SOURCE_RELATIVE, params.spatial ? AL_FALSE : AL_TRUE);
        // A non-spatial sound sits on the listener, so turning does not pan it. A spatial one uses
        // its offset as a world position, which works because begin_frame() keeps the listener at
        // the origin.
        const glm::vec3 position = params.spatial ? params.offset : glm::vec3(0.0f);
        alSource3f(source, AL_POSITION, position.x, position.y, position.z);
    }

    // Does not select the context for an existing source, so begin_frame() has to run before the
    // frame's steps.
    VoiceStatus step_device(Voice& voice, const AudioClip& clip, const VoiceParams& params) {
        if (voice.source == 0) {
            alGenSources(1, &voice.source);
            alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(buffer_for(voice.clip, clip)));
        }
        ALint state = AL_INITIAL;
        alGetSourcei(voice.source, AL_SOURCE_STATE, &state);
        // A source not yet played reports AL_INITIAL, so AL_STOPPED after a start means the clip
        // ran out. The source keeps its buffer until the voice is restarted or released.
        if (voice.started && state == AL_STOPPED) {
            voice.finished = true;
            return VoiceStatus::Finished;
        }
        apply(voice.source, params);
        // Play is called just to start or resume, because alSourcePlay on a source that is already
        // playing rewinds it to the beginning.
        if (params.paused && state == AL_PLAYING) {
            alSourcePause(voice.source);
        } else if (!params.paused && (state == AL_PAUSED || !voice.started)) {
            alSourcePlay(voice.source);
            voice.started = true;
        }
        return VoiceStatus::Playing;
    }

    // The clock runs at playback speed: 0.5 s of real time at pitch 2 counts as 1 s of clip. A
    // looping voice gathers time too but does not finish.
    static VoiceStatus step_silent(Voice& voice, const AudioClip& clip, const VoiceParams& params, double delta) {
        if (!params.paused) {
            voice.silent_elapsed += delta * params.pitch;
        }
        if (!params.looping && voice.silent_elapsed >= clip.duration()) {
            voice.finished = true;
            return VoiceStatus::Finished;
        }
        return VoiceStatus::Playing;
    }
};

AudioOutput::AudioOutput(AudioDevice device, uint32_t loopback_rate) : impl_(std::make_unique<Impl>()) {
    if (device == AudioDevice::System) {
        impl_->open_system();
    } else if (device == AudioDevice::Loopback) {
        impl_->open_loopback(loopback_rate);
    }
    impl_->make_current();
}

AudioOutput::~AudioOutput() = default;
AudioOutput::AudioOutput(AudioOutput&&) noexcept = default;
AudioOutput& AudioOutput::operator=(AudioOutput&&) noexcept = default;

bool AudioOutput::active() const { return impl_->active(); }

std::vector<float> AudioOutput::render(size_t frames) {
    if (!impl_->loopback || !impl_->active()) {
        return {};
    }
    impl_->make_current();
    std::vector<float> out(frames * 2);
    impl_->render_samples(impl_->device, out.data(), static_cast<ALCsizei>(frames));
    return out;
}

void AudioOutput::begin_frame(glm::vec3 forward, glm::vec3 up) {
    if (!impl_->active()) {
        return;
    }
    impl_->make_current();
    const ALfloat orientation[] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListener3f(AL_POSITION, 0.0f, 0.0f, 0.0f);
    alListenerfv(AL_ORIENTATION, orientation);
}

VoiceStatus AudioOutput::step(ecs::Entity entity, asset::AssetId clip_id, const AudioClip& clip,
                              const VoiceParams& params, double real_delta) {
    Voice& voice = impl_->voices[entity];
    if (voice.clip != clip_id) {
        impl_->restart(voice, clip_id);
    }
    if (voice.finished) {
        return VoiceStatus::Finished;
    }
    if (clip.frame_count() == 0 || !impl_->active()) {
        return Impl::step_silent(voice, clip, params, real_delta);
    }
    return impl_->step_device(voice, clip, params);
}

// Makes the same clip check as step(), so a later step() with this id returns Finished at once,
// while one with another id starts afresh.
void AudioOutput::finish(ecs::Entity entity, asset::AssetId clip_id) {
    Voice& voice = impl_->voices[entity];
    if (voice.clip != clip_id) {
        impl_->restart(voice, clip_id);
    }
    voice.finished = true;
}

void AudioOutput::release_except(const std::vector<ecs::Entity>& keep,
                                 const std::function<bool(asset::AssetId)>& clip_alive) {
    const std::unordered_set<ecs::Entity> kept(keep.begin(), keep.end());
    std::unordered_set<asset::AssetId> in_use;
    for (auto it = impl_->voices.begin(); it != impl_->voices.end();) {
        if (kept.contains(it->first)) {
            in_use.insert(it->second.clip);
            ++it;
        } else {
            impl_->drop_source(it->second);
            it = impl_->voices.erase(it);
        }
    }
    // Runs after the voices are dropped, since their sources would still hold the buffers. A
    // buffer stays while a kept voice has its clip, even a finished voice, or while the clip is
    // alive and may be played again. If clip 7 is gone but a kept voice still has it, its buffer
    // waits for a later call.
    for (auto it = impl_->buffers.begin(); it != impl_->buffers.end();) {
        if (!in_use.contains(it->first) && !clip_alive(it->first)) {
            impl_->make_current();
            alDeleteBuffers(1, &it->second.name);
            it = impl_->buffers.erase(it);
        } else {
            ++it;
        }
    }
}

size_t AudioOutput::voice_count() const { return impl_->voices.size(); }

}  // namespace engine::audio
