/*
 * Turns PNG bytes into images and images into PNG bytes. Both reading functions go through
 * open_png, which turns away foreign formats, sets the decoder's limits and checks the header, so
 * the pixel buffer is allocated only after those checks pass. decode_png then picks grey or RGBA
 * output, sizes the buffer for it and decodes into it. save_png runs encode_png first and writes
 * to disk only once encoding has succeeded.
 */
#include "engine/asset/png.hpp"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <spng.h>

#include "engine/base/fs.hpp"

namespace engine::asset {

namespace {

// Ancillary chunks (text, ICC profiles) are never needed; this bounds what one file can make us hold.
constexpr size_t chunk_size_limit = 64u << 20;
constexpr size_t chunk_cache_limit = 64u << 20;

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

Error spng_error(std::string_view step, int code) {
    return Error{fmt::format("PNG {}: {}", step, spng_strerror(code))};
}

// A tRNS chunk makes a grey picture partly transparent, which R8 has no channel for, so such a
// picture goes to RGBA8. So does 16-bit grey.
bool keeps_grey(spng_ctx* ctx, const spng_ihdr& header) {
    spng_trns transparency;
    const bool has_transparency = spng_get_trns(ctx, &transparency) == 0;
    return header.color_type == SPNG_COLOR_TYPE_GRAYSCALE && header.bit_depth <= 8 && !has_transparency;
}

// Picture formats this reader does not decode, told by their first bytes.
std::optional<std::string_view> other_format(std::span<const uint8_t> file) {
    struct Magic {
        std::string_view bytes;
        size_t at;
        std::string_view name;
    };
    static constexpr Magic magics[] = {
        {"\xFF\xD8\xFF", 0, "JPEG"},  {"\xABKTX 20\xBB", 0, "KTX2"},
        {"\xABKTX 11\xBB", 0, "KTX"}, {"WEBP", 8, "WebP"},
        {"DDS ", 0, "DDS"},           {"GIF8", 0, "GIF"},
    };
    const std::string_view bytes(reinterpret_cast<const char*>(file.data()), file.size());
    for (const Magic& magic : magics) {
        // The length is tested first because substr throws when it starts past the end; the WebP
        // mark at offset 8 needs at least 12 bytes.
        if (bytes.size() >= magic.at + magic.bytes.size() &&
            bytes.substr(magic.at, magic.bytes.size()) == magic.bytes) {
            return magic.name;
        }
    }
    return std::nullopt;
}

// A decoder over `file` with its header read into `header` and checked against the limits.
Result<Context> open_png(std::span<const uint8_t> file, const PngDecodeOptions& options, spng_ihdr& header) {
    if (auto format = other_format(file)) {
        return Error{fmt::format("a {} picture, which is not supported (pictures must be PNG)", *format)};
    }
    Context ctx(spng_ctx_new(0));
    if (!ctx) {
        return Error{"PNG decoder could not be created"};
    }
    // The limits have to be in place before spng_get_ihdr below, since reading the header is where
    // a side that is too long gets rejected.
    spng_set_image_limits(ctx.get(), options.max_side, options.max_side);
    spng_set_chunk_limits(ctx.get(), chunk_size_limit, chunk_cache_limit);
    // The context keeps a pointer to these bytes, not a copy, so the memory behind `file` must
    // outlive the returned Context.
    if (int rc = spng_set_png_buffer(ctx.get(), file.data(), file.size())) {
        return spng_error("buffer", rc);
    }
    if (int rc = spng_get_ihdr(ctx.get(), &header)) {
        return spng_error("header", rc);
    }
    // The side limit alone is not enough: by default 16384x16384 passes it, yet has 268435456
    // pixels against a limit of 67108864. The product is taken in 64 bits because in 32 bits
    // 65536x65536 would wrap to 0.
    if (uint64_t{header.width} * header.height > options.max_pixels) {
        return Error{fmt::format("PNG {}x{} is larger than the limit of {} pixels", header.width, header.height,
                                 options.max_pixels)};
    }
    return ctx;
}

}  // namespace

Result<PngSize> read_png_size(std::span<const uint8_t> file, const PngDecodeOptions& options) {
    spng_ihdr header;
    Result<Context> ctx = open_png(file, options, header);
    if (!ctx) {
        return Error{ctx.error()};
    }
    return PngSize{header.width, header.height};
}

Result<Image> decode_png(std::span<const uint8_t> file, const PngDecodeOptions& options) {
    spng_ihdr header;
    Result<Context> opened = open_png(file, options, header);
    if (!opened) {
        return Error{opened.error()};
    }
    spng_ctx* ctx = opened->get();
    const bool grey = options.keep_grey && keeps_grey(ctx, header);
    // The size query and the decode call must use this same format: a 100x50 picture takes 5000
    // bytes as G8 and 20000 as RGBA8.
    const int format = grey ? SPNG_FMT_G8 : SPNG_FMT_RGBA8;
    size_t size = 0;
    if (int rc = spng_decoded_image_size(ctx, format, &size)) {
        return spng_error("size", rc);
    }
    std::vector<uint8_t> pixels(size);
    if (int rc = spng_decode_image(ctx, pixels.data(), pixels.size(), format, SPNG_DECODE_TRNS)) {
        return spng_error("decode", rc);
    }
    // The image ends where its compressed stream does; the rest of the file, with the checksum
    // of the last data chunk, is read to the end so a damaged file is not taken for a good one.
    if (int rc = spng_decode_chunks(ctx)) {
        return spng_error("chunks", rc);
    }
    return Image::from_bytes(header.width, header.height, 1, grey ? ImageFormat::R8 : ImageFormat::Rgba8, true,
                             std::move(pixels));
}

Result<std::vector<uint8_t>> encode_png(const Image& image) {
    if (image.format != ImageFormat::Rgba8 && image.format != ImageFormat::R8) {
        return Error{"PNG encoding takes RGBA8 or R8 images only"};
    }
    if (image.depth != 1 || image.width == 0 || image.height == 0 || image.bytes.size() != image.expected_size()) {
        return Error{fmt::format("PNG encoding needs a complete 2D image, got {}x{}x{} with {} bytes", image.width,
                                 image.height, image.depth, image.bytes.size())};
    }
    Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) {
        return Error{"PNG encoder could not be created"};
    }
    // Must be set before encoding starts: spng_get_png_buffer has a result to hand over only when
    // the encoder wrote to its own buffer.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = image.width;
    header.height = image.height;
    header.bit_depth = 8;
    header.color_type = image.format == ImageFormat::R8 ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (int rc = spng_set_ihdr(ctx.get(), &header)) {
        return spng_error("header", rc);
    }
    // SPNG_FMT_PNG says the pixels are already laid out as the header describes, so no conversion
    // takes place. SPNG_ENCODE_FINALIZE writes the closing IEND chunk, without which the file
    // would be incomplete.
    if (int rc =
            spng_encode_image(ctx.get(), image.bytes.data(), image.bytes.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
        return spng_error("encode", rc);
    }
    size_t length = 0;
    int rc = 0;
    // Ownership of the malloc-allocated buffer passes to the caller here, so std::free releases it
    // and freeing the context does not.
    std::unique_ptr<uint8_t, decltype(&std::free)> buffer(
        static_cast<uint8_t*>(spng_get_png_buffer(ctx.get(), &length, &rc)), &std::free);
    if (!buffer) {
        return spng_error("output", rc);
    }
    return std::vector<uint8_t>(buffer.get(), buffer.get() + length);
}

Status save_png(const std::filesystem::path& path, const Image& image) {
    auto encoded = encode_png(image);
    if (!encoded) {
        return Error{encoded.error()};
    }
    const auto& bytes = encoded.value();
    return write_file_atomic(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace engine::asset
