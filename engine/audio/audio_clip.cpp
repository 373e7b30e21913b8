/*
 * Reads a sound file into 16-bit samples and hooks that reader into the asset server.
 * decode_audio_file opens the file, checks what the header claims before allocating by it, reads
 * floats and passes them through to_pcm16. The registered loader calls it and then fills in the
 * clip's path, which decode_audio_file leaves empty.
 */
#include "engine/audio/audio_clip.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include <sndfile.h>

namespace engine::audio {
namespace {

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

// Channel counts OpenAL can play as they are; others are refused rather than guessed at.
bool playable_channels(int channels) { return channels == 1 || channels == 2; }

std::vector<int16_t> to_pcm16(const std::vector<float>& samples) {
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        const float clamped = std::isfinite(samples[i]) ? std::clamp(samples[i], -1.0f, 1.0f) : 0.0f;
        out[i] = static_cast<int16_t>(std::lround(clamped * 32767.0f));
    }
    return out;
}

}  // namespace

Result<AudioClip> decode_audio_file(const std::filesystem::path& file) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, SndfileCloser> sound(sf_open(file.c_str(), SFM_READ, &info));
    // A failed open leaves no handle to ask, so the reason is fetched with a null one.
    if (!sound) {
        return Error{std::string(sf_strerror(nullptr))};
    }
    if (!playable_channels(info.channels)) {
        return Error{"unsupported channel count " + std::to_string(info.channels)};
    }
    if (info.samplerate <= 0 || info.frames < 0) {
        return Error{"bad sample rate or length in the header"};
    }
    // Channels are 1 or 2 and frames not negative by this point, so the 64-bit product cannot
    // wrap.
    const uint64_t wanted = static_cast<uint64_t>(info.frames) * static_cast<uint64_t>(info.channels);
    if (wanted > kMaxClipSamples) {
        return Error{"clip too long (" + std::to_string(info.frames) + " frames)"};
    }
    AudioClip clip;
    clip.channels = static_cast<uint32_t>(info.channels);
    clip.sample_rate = static_cast<uint32_t>(info.samplerate);
    // Read as normalised floats: every format, integer or floating point, comes out as -1..1.
    std::vector<float> decoded(wanted);
    const sf_count_t read = sf_readf_float(sound.get(), decoded.data(), info.frames);
    if (read < 0) {
        return Error{std::string(sf_strerror(sound.get()))};
    }
    // A truncated file keeps what could be decoded.
    decoded.resize(static_cast<size_t>(read) * clip.channels);
    clip.samples = to_pcm16(decoded);
    return clip;
}

void register_audio_loader(asset::AssetServer& server) {
    server.register_loader<AudioClip, AudioLoaderSettings>(
        {"wav", "ogg", "oga", "flac", "aif", "aiff", "au", "opus", "mp3"},
        [](const std::filesystem::path& file, const AudioLoaderSettings&, asset::LoadContext& context) {
            Result<AudioClip> clip = decode_audio_file(file);
            if (clip) {
                const auto& root = context.asset_root();
                // With the root /game/assets, the file /game/assets/sfx/hit.ogg gets the path
                // sfx/hit.ogg.
                clip->path = (root.empty() ? file : file.lexically_relative(root)).generic_string();
            }
            return clip;
        });
}

}  // namespace engine::audio
