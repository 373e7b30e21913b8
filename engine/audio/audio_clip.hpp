#pragma once
// Decoded sounds: whole clips held in memory as 16-bit PCM, read by libsndfile (WAV, OGG,
// FLAC and the other formats it knows), loaded by the asset server on its workers.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/asset_server.hpp"
#include "engine/base/result.hpp"

namespace engine::audio {

// One decoded sound: interleaved 16-bit samples, `channels` per frame.
struct AudioClip {
    static constexpr std::string_view type_name = "AudioClip";

    uint32_t channels = 1;
    uint32_t sample_rate = 44100;  // frames per second
    std::vector<int16_t> samples;
    std::string path;  // the asset path it was loaded from ('/'-separated); empty for clips made in code

    size_t frame_count() const { return channels == 0 ? 0 : samples.size() / channels; }
    // Length at speed 1, seconds.
    double duration() const { return sample_rate == 0 ? 0.0 : static_cast<double>(frame_count()) / sample_rate; }
};

// The audio loader takes no options; the type exists so the asset server can key loads on it.
struct AudioLoaderSettings {
    static constexpr std::string_view type_name = "AudioLoaderSettings";
    bool operator==(const AudioLoaderSettings&) const = default;
};

// Longest clip accepted, so a corrupt header cannot ask for gigabytes (10 minutes of 8 channels at 192 kHz).
inline constexpr uint64_t kMaxClipSamples = 10ull * 60 * 192000 * 8;

// Reads and decodes the sound file at `file`; the reason names what was wrong.
Result<AudioClip> decode_audio_file(const std::filesystem::path& file);

// Makes the sound file extensions libsndfile reads load as AudioClip.
void register_audio_loader(asset::AssetServer& server);

}  // namespace engine::audio
