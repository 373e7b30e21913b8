#pragma once
// Sound files written with libsndfile for the audio tests: steady sine tones of a known length.

#include <cmath>
#include <filesystem>
#include <vector>

#include <sndfile.h>

namespace engine::audio::testing {

struct Tone {
    int frames = 4410;
    int sample_rate = 44100;
    int channels = 1;
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    double frequency = 441.0;
    double amplitude = 0.5;
};

// Writes `tone` to `path` (creating its folder); false when libsndfile refuses.
inline bool write_tone(const std::filesystem::path& path, const Tone& tone) {
    std::filesystem::create_directories(path.parent_path());
    SF_INFO info{};
    info.samplerate = tone.sample_rate;
    info.channels = tone.channels;
    info.format = tone.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    std::vector<float> samples(static_cast<size_t>(tone.frames) * tone.channels);
    for (int frame = 0; frame < tone.frames; ++frame) {
        const double phase = 2.0 * M_PI * tone.frequency * frame / tone.sample_rate;
        for (int channel = 0; channel < tone.channels; ++channel) {
            samples[static_cast<size_t>(frame) * tone.channels + channel] =
                static_cast<float>(tone.amplitude * std::sin(phase));
        }
    }
    const bool ok = sf_writef_float(file, samples.data(), tone.frames) == tone.frames;
    return sf_close(file) == 0 && ok;
}

}  // namespace engine::audio::testing
