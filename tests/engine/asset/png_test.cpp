/*
 * Checks PNG writing and reading: pictures survive a round trip, other colour types and depths
 * expand to RGBA8 or stay grey on request, and damaged, foreign or oversized files give an error.
 * Inputs come from encode_png, from RawPng, which drives libspng directly, or from a good file
 * with some bytes spoiled. Random pixels use fixed seeds, so each run sees the same data.
 */
#include "engine/asset/png.hpp"

#include <cstdlib>
#include <random>

#include <gtest/gtest.h>
#include <spng.h>

#include "tests/support/temp_folder.hpp"

namespace engine::asset {
namespace {

// Keeps the low eight bits of each draw. The sequence of mt19937 is fixed by the C++ standard, so
// a seed gives the same bytes on every platform.
std::vector<uint8_t> random_bytes(size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(generator());
    }
    return bytes;
}

// Writes a PNG of any colour type and depth straight from its raw rows, to feed the decoder
// files our own encoder never makes (palette, 16-bit, grey with alpha, tRNS).
struct RawPng {
    uint32_t width;
    uint32_t height;
    uint8_t bit_depth;
    uint8_t color_type;
    // Samples packed as a PNG row holds them, without filter bytes: four 1-bit pixels take one
    // byte, one 16-bit RGBA pixel takes eight.
    std::vector<uint8_t> rows;
    // When empty, no palette is set.
    std::vector<spng_plte_entry> palette;
    std::optional<spng_trns> transparency;

    std::vector<uint8_t> encode() const {
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        // Makes libspng collect the file in memory, where spng_get_png_buffer can fetch it below.
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        // The three zeros are the compression, filter and interlace methods: deflate, standard
        // filtering, no interlacing.
        spng_ihdr header{width, height, bit_depth, color_type, 0, 0, 0};
        EXPECT_EQ(spng_set_ihdr(ctx, &header), 0);
        if (!palette.empty()) {
            // The entries array has room for 256 colours, the most a PNG palette can have, so the
            // palette must not be longer.
            spng_plte plte{static_cast<uint32_t>(palette.size()), {}};
            std::copy(palette.begin(), palette.end(), plte.entries);
            EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
        }
        // Comes after the palette because the alpha list of an indexed picture refers to palette
        // entries.
        if (transparency) {
            // The setter takes a non-const pointer, while this method is const, so it gets a copy.
            spng_trns trns = *transparency;
            EXPECT_EQ(spng_set_trns(ctx, &trns), 0);
        }
        // SPNG_FMT_PNG takes the rows in the layout given by the header, without converting
        // colours. SPNG_ENCODE_FINALIZE also writes the end chunk, which completes the file.
        EXPECT_EQ(spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
        size_t length = 0;
        int error = 0;
        auto* buffer = static_cast<uint8_t*>(spng_get_png_buffer(ctx, &length, &error));
        std::vector<uint8_t> file(buffer, buffer + length);
        // Once fetched, the buffer belongs to the caller and spng_ctx_free no longer releases it,
        // so it is freed here, after the copy.
        std::free(buffer);
        spng_ctx_free(ctx);
        return file;
    }
};

TEST(Png, RoundTripsKeepEveryByte) {
    auto rgba = Image::from_bytes(37, 23, 1, ImageFormat::Rgba8, true, random_bytes(37 * 23 * 4, 1));
    ASSERT_TRUE(rgba.ok());
    auto file = encode_png(*rgba);
    ASSERT_TRUE(file.ok()) << file.error();
    auto back = decode_png(*file);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->width, 37u);
    EXPECT_EQ(back->height, 23u);
    EXPECT_EQ(back->format, ImageFormat::Rgba8);
    EXPECT_EQ(back->bytes, rgba->bytes);

    auto grey = Image::from_bytes(5, 3, 1, ImageFormat::R8, false, random_bytes(15, 2));
    auto grey_file = encode_png(*grey);
    ASSERT_TRUE(grey_file.ok()) << grey_file.error();
    // Without keep_grey the same file opens as RGBA8, which the second half of this test checks.
    auto kept = decode_png(*grey_file, {.keep_grey = true});
    ASSERT_TRUE(kept.ok()) << kept.error();
    EXPECT_EQ(kept->format, ImageFormat::R8);
    EXPECT_EQ(kept->bytes, grey->bytes);

    auto expanded = decode_png(*grey_file);
    ASSERT_TRUE(expanded.ok());
    ASSERT_EQ(expanded->format, ImageFormat::Rgba8);
    for (size_t i = 0; i < 15; ++i) {
        const uint8_t g = grey->bytes[i];
        EXPECT_EQ(std::vector<uint8_t>(expanded->bytes.begin() + 4 * i, expanded->bytes.begin() + 4 * i + 4),
                  (std::vector<uint8_t>{g, g, g, 255}))
            << "pixel " << i;
    }
}

TEST(Png, SaveWritesADecodableFile) {
    engine::testing::TempFolder folder;
    auto image = Image::from_bytes(4, 2, 1, ImageFormat::Rgba8, true, random_bytes(32, 3));
    ASSERT_TRUE(save_png(folder.path() / "shot.png", *image).ok());
    const std::string text = folder.read("shot.png");
    auto back = decode_png(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->bytes, image->bytes);
}

struct DecodeCase {
    const char* name;
    // Also supplies the expected width and height.
    RawPng png;
    PngDecodeOptions options;
    ImageFormat format;
    // Expected bytes after decoding, rows from top to bottom without padding.
    std::vector<uint8_t> pixels;
};

class PngDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(PngDecode, ExpandsToTheRequestedFormat) {
    const DecodeCase& c = GetParam();
    auto image = decode_png(c.png.encode(), c.options);
    ASSERT_TRUE(image.ok()) << image.error();
    EXPECT_EQ(image->width, c.png.width);
    EXPECT_EQ(image->height, c.png.height);
    EXPECT_EQ(image->format, c.format);
    EXPECT_EQ(image->bytes, c.pixels);
}

// Makes palette entry 0 opaque and entry 1 fully clear. A PNG palette stores only red, green and
// blue, so this list decides the alpha, not the fourth number of each palette entry.
spng_trns palette_alpha() {
    spng_trns trns{};
    trns.n_type3_entries = 2;
    trns.type3_alpha[0] = 255;
    trns.type3_alpha[1] = 0;
    return trns;
}

// In a greyscale picture the transparency chunk names one sample value, and pixels equal to it
// become clear. With a key of 9, samples 5 and 9 decode to {5, 5, 5, 255} and {9, 9, 9, 0}.
spng_trns grey_key(uint16_t grey) {
    spng_trns trns{};
    trns.gray = grey;
    return trns;
}

// Asking for keep_grey does not guarantee one channel: an alpha channel, a colour key or 16-bit
// samples still lead to RGBA8. In the last case the bytes 0x01, 0x80 are the little-endian sample
// 0x8001, whose high byte 0x80 fills red, green and blue.
INSTANTIATE_TEST_SUITE_P(
    Formats, PngDecode,
    ::testing::Values(
        // 1-bit palette with a transparent second entry: 0b0110'0000 = entries 0,1,1,0.
        DecodeCase{
            "palette_1bit_trns",
            {4, 1, 1, SPNG_COLOR_TYPE_INDEXED, {0b0110'0000}, {{10, 20, 30, 255}, {40, 50, 60, 255}}, palette_alpha()},
            {},
            ImageFormat::Rgba8,
            {10, 20, 30, 255, 40, 50, 60, 0, 40, 50, 60, 0, 10, 20, 30, 255}},
        // 16-bit samples keep their high byte (the raw rows are host-endian, here little).
        DecodeCase{"rgba_16bit",
                   {1, 1, 16, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, {0xCD, 0xAB, 0x34, 0x12, 0xFF, 0x00, 0x00, 0xFF}},
                   {},
                   ImageFormat::Rgba8,
                   {0xAB, 0x12, 0x00, 0xFF}},
        DecodeCase{"grey_alpha",
                   {2, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, {7, 200, 99, 1}},
                   {.keep_grey = true},
                   ImageFormat::Rgba8,
                   {7, 7, 7, 200, 99, 99, 99, 1}},
        DecodeCase{"rgb_gets_opaque_alpha",
                   {1, 2, 8, SPNG_COLOR_TYPE_TRUECOLOR, {1, 2, 3, 4, 5, 6}},
                   {},
                   ImageFormat::Rgba8,
                   {1, 2, 3, 255, 4, 5, 6, 255}},
        // A grey colour key is transparency, so the picture cannot stay one channel.
        DecodeCase{"grey_with_key_expands",
                   {2, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE, {5, 9}, {}, grey_key(9)},
                   {.keep_grey = true},
                   ImageFormat::Rgba8,
                   {5, 5, 5, 255, 9, 9, 9, 0}},
        DecodeCase{"grey_16bit_expands",
                   {1, 1, 16, SPNG_COLOR_TYPE_GRAYSCALE, {0x01, 0x80}},
                   {.keep_grey = true},
                   ImageFormat::Rgba8,
                   {0x80, 0x80, 0x80, 255}}),
    [](const auto& info) { return info.param.name; });

TEST(Png, MalformedFilesGiveAReason) {
    auto valid = encode_png(*Image::from_bytes(8, 8, 1, ImageFormat::Rgba8, true, random_bytes(256, 4)));
    ASSERT_TRUE(valid.ok());
    const std::vector<uint8_t>& file = *valid;

    std::vector<uint8_t> truncated(file.begin(), file.begin() + static_cast<long>(file.size() / 2));
    std::vector<uint8_t> bad_crc = file;
    bad_crc[29] ^= 0xFF;  // last byte of the header chunk's CRC
    // The end chunk takes the last 12 bytes and the data chunk's checksum the 4 before them, so
    // size - 20 still falls inside the data.
    std::vector<uint8_t> bad_data = file;
    bad_data[file.size() - 20] ^= 0xFF;  // inside the compressed pixels
    // Sixteen bytes are more than the 8-byte PNG signature, so the content is at fault here and
    // not the length.
    const std::vector<uint8_t> not_png{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

    // The empty vector covers a file with no bytes at all; it too must give an error that mentions
    // PNG.
    for (const auto& input : {std::vector<uint8_t>{}, truncated, bad_crc, bad_data, not_png}) {
        auto image = decode_png(input);
        EXPECT_FALSE(image.ok());
        if (!image.ok()) {
            EXPECT_NE(image.error().find("PNG"), std::string::npos) << image.error();
        }
    }
}

struct DamageCase {
    const char* name;
    // Gets its own copy of a valid file and returns the bytes to decode; some cases ignore the
    // copy and return another format's opening bytes. As a plain function pointer it accepts only
    // lambdas without captures.
    std::vector<uint8_t> (*spoil)(std::vector<uint8_t> file);
    // Compared with the whole error text, so a change in wording breaks the case.
    const char* reason;
};

class PngDamage : public ::testing::TestWithParam<DamageCase> {};

using namespace std::string_view_literals;

// Copies by the view's length, so zero bytes inside the text survive. Callers need the sv suffix
// for that: a view made from a plain literal would end at its first zero.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Files whose pixels come out whole but that are damaged after them, or that are not PNG at all.
TEST_P(PngDamage, IsRefusedNamingTheFault) {
    auto valid = encode_png(*Image::from_bytes(8, 8, 1, ImageFormat::Rgba8, true, random_bytes(256, 4)));
    ASSERT_TRUE(valid.ok());
    const std::vector<uint8_t> file = GetParam().spoil(*valid);
    auto image = decode_png(file);
    ASSERT_FALSE(image.ok());
    EXPECT_EQ(image.error(), GetParam().reason);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngDamage,
    ::testing::Values(
        // The data chunk's checksum sits just before the 12-byte end chunk.
        DamageCase{"data_checksum",
                   [](std::vector<uint8_t> f) {
                       // Hits the last byte of that checksum and leaves the pixel data whole.
                       f[f.size() - 13] ^= 0xFF;
                       return f;
                   },
                   "PNG chunks: invalid chunk checksum"},
        DamageCase{"no_end_chunk",
                   [](std::vector<uint8_t> f) {
                       // Removes exactly the end chunk: 4 bytes of length, 4 of type, no data and
                       // 4 of checksum.
                       f.resize(f.size() - 12);
                       return f;
                   },
                   "PNG chunks: end of stream"},
        DamageCase{"jpeg",
                   [](std::vector<uint8_t>) { return bytes_of("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00"sv); },
                   "a JPEG picture, which is not supported (pictures must be PNG)"},
        DamageCase{"ktx2", [](std::vector<uint8_t>) { return bytes_of("\xABKTX 20\xBB\r\n\x1A\n\x25\x00\x00\x00"sv); },
                   "a KTX2 picture, which is not supported (pictures must be PNG)"},
        DamageCase{"webp", [](std::vector<uint8_t>) { return bytes_of("RIFF\x24\x00\x00\x00WEBPVP8 "sv); },
                   "a WebP picture, which is not supported (pictures must be PNG)"}),
    [](const auto& info) { return info.param.name; });

TEST(Png, TheSizeIsReadWithoutDecoding) {
    RawPng wide{300, 2, 8, SPNG_COLOR_TYPE_GRAYSCALE, std::vector<uint8_t>(600, 0)};
    std::vector<uint8_t> file = wide.encode();
    // Takes away the 12-byte end chunk, the 4-byte data checksum and the last 4 bytes of data.
    file.resize(file.size() - 20);  // the pixels are cut short; the header is whole
    auto size = read_png_size(file);
    ASSERT_TRUE(size.ok()) << size.error();
    EXPECT_EQ(size->width, 300u);
    EXPECT_EQ(size->height, 2u);
    EXPECT_FALSE(decode_png(file).ok());
    // The size reader applies the same limits as the decoder: the width of 300 is over 256.
    EXPECT_FALSE(read_png_size(file, {.max_side = 256}).ok());
    // Four bytes are enough to recognise a JPEG, though they hold no size.
    EXPECT_EQ(read_png_size(bytes_of("\xFF\xD8\xFF\xDB"sv)).error(),
              "a JPEG picture, which is not supported (pictures must be PNG)");
}

TEST(Png, OversizedPicturesAreRefusedBeforeDecoding) {
    RawPng wide{300, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE, std::vector<uint8_t>(300, 0)};
    auto side = decode_png(wide.encode(), {.max_side = 256});
    ASSERT_FALSE(side.ok());

    RawPng square{100, 100, 8, SPNG_COLOR_TYPE_GRAYSCALE, std::vector<uint8_t>(100 * 100, 0)};
    // The picture has 100 * 100 = 10000 pixels, one over this limit. The last check sets the limit
    // to exactly 10000 and passes, so the limit itself is allowed.
    auto pixels = decode_png(square.encode(), {.max_pixels = 9999});
    ASSERT_FALSE(pixels.ok());
    EXPECT_NE(pixels.error().find("limit"), std::string::npos) << pixels.error();
    EXPECT_TRUE(decode_png(square.encode(), {.max_pixels = 10000}).ok());
}

TEST(Png, EncodingRefusesWhatPngCannotHold) {
    Image half_float;
    half_float.width = half_float.height = 1;
    half_float.format = ImageFormat::Rgba16F;
    // Eight bytes are the right amount for one RGBA16F texel, so the refusal is due to the format.
    half_float.bytes.resize(8);
    EXPECT_FALSE(encode_png(half_float).ok());

    Image short_bytes;
    short_bytes.width = short_bytes.height = 2;
    // Four texels of the default four-byte format need 16 bytes; this is one short.
    short_bytes.bytes.resize(15);
    EXPECT_FALSE(encode_png(short_bytes).ok());
}

}  // namespace
}  // namespace engine::asset
