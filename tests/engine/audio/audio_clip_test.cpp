/*
 * Checks the decoding of sound files into 16-bit samples. Each format case writes a tone to a
 * temporary folder, decodes it and compares channels, rate, length and loudness with the tone that
 * was asked for. The last test feeds files that must be refused.
 */
#include "engine/audio/audio_clip.hpp"

#include <gtest/gtest.h>

#include "tests/engine/audio/sound_files.hpp"
#include "tests/support/temp_folder.hpp"

namespace engine::audio {
namespace {

struct DecodeCase {
    const char* name;
    const char* file;
    // Holds both the input and the expected result; an empty {} takes the defaults of Tone.
    testing::Tone tone;
};

// GoogleTest builds a new fixture for each case, so each one works in its own folder.
class DecodeTest : public ::testing::TestWithParam<DecodeCase> {
protected:
    engine::testing::TempFolder folder;
};

TEST_P(DecodeTest, KeepsLayoutLengthAndLevel) {
    const DecodeCase& c = GetParam();
    const auto path = folder.path() / c.file;
    ASSERT_TRUE(testing::write_tone(path, c.tone));

    Result<AudioClip> clip = decode_audio_file(path);
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(clip->channels, static_cast<uint32_t>(c.tone.channels));
    EXPECT_EQ(clip->sample_rate, static_cast<uint32_t>(c.tone.sample_rate));
    EXPECT_EQ(clip->frame_count(), static_cast<size_t>(c.tone.frames));
    // For example, 1000 frames at 22050 per second last about 0.04535 seconds.
    EXPECT_NEAR(clip->duration(), static_cast<double>(c.tone.frames) / c.tone.sample_rate, 1e-9);
    int16_t peak = 0;
    for (int16_t sample : clip->samples) {
        // Starts at 0 and takes only larger samples, so it measures the positive half of the wave.
        peak = std::max<int16_t>(peak, sample);
    }
    // Amplitude 0.5 of full scale, within the lossy codec's error.
    EXPECT_NEAR(peak, 16384, 1200);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeTest,
    ::testing::Values(DecodeCase{"MonoWav16", "a/mono.wav", {}},
                      DecodeCase{"StereoWav16", "stereo.wav", {.frames = 1000, .sample_rate = 22050, .channels = 2}},
                      DecodeCase{"FloatWav", "float.wav", {.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT}},
                      DecodeCase{
                          "OggVorbis", "tone.ogg", {.frames = 22050, .format = SF_FORMAT_OGG | SF_FORMAT_VORBIS}},
                      DecodeCase{"Flac", "tone.flac", {.frames = 3000, .format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeFailureTest, MissingBrokenAndUnplayableFilesGiveReasons) {
    engine::testing::TempFolder folder;
    folder.put("broken.wav", "RIFF\x10\0\0\0WAVEjunk that is not a wave file");
    // This file is written successfully, so its refusal concerns the four channels, as the exact
    // message below confirms.
    ASSERT_TRUE(testing::write_tone(folder.path() / "quad.wav", {.frames = 100, .channels = 4}));

    EXPECT_FALSE(decode_audio_file(folder.path() / "missing.wav"));
    EXPECT_FALSE(decode_audio_file(folder.path() / "broken.wav"));
    Result<AudioClip> quad = decode_audio_file(folder.path() / "quad.wav");
    ASSERT_FALSE(quad);
    EXPECT_EQ(quad.error(), "unsupported channel count 4");
}

}  // namespace
}  // namespace engine::audio
