/*
 * Builds pictures from raw pixel bytes and refuses any whose byte count disagrees with the shape.
 * Both factories fill in the shape first, because expected_size() reads those fields, and move the
 * bytes in only after the checks pass. The cube conversion uses the same size rule to relabel a
 * strip without touching its pixels.
 */
#include "engine/asset/image.hpp"

#include <fmt/format.h>

namespace engine::asset {

size_t bytes_per_pixel(ImageFormat format) {
    switch (format) {
        case ImageFormat::Rgba8: return 4;
        case ImageFormat::R8: return 1;
        case ImageFormat::Rgba16F: return 8;
        case ImageFormat::Rgba32F: return 16;
    }
    return 4;
}

// Starting from size_t keeps the product from being computed in 32 bits. A cube of 2x2 Rgba8 faces
// needs 2 * 2 * 1 * 6 * 4 = 96 bytes.
size_t Image::expected_size() const { return size_t{width} * height * depth * layer_count() * bytes_per_pixel(format); }

Result<Image> Image::from_bytes(uint32_t width, uint32_t height, uint32_t depth, ImageFormat format, bool srgb,
                                std::vector<uint8_t> bytes) {
    Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.format = format;
    image.srgb = srgb;
    image.dimension = depth > 1 ? ImageDimension::D3 : ImageDimension::D2;
    if (width == 0 || height == 0 || depth == 0) {
        return Error{fmt::format("image size {}x{}x{} has a zero side", width, height, depth)};
    }
    if (bytes.size() != image.expected_size()) {
        return Error{fmt::format("image {}x{}x{} needs {} bytes, got {}", width, height, depth, image.expected_size(),
                                 bytes.size())};
    }
    image.bytes = std::move(bytes);
    return image;
}

Result<Image> Image::cube_from_bytes(uint32_t face_size, ImageFormat format, bool srgb, std::vector<uint8_t> bytes) {
    Image image;
    image.width = image.height = face_size;
    image.format = format;
    image.srgb = srgb;
    // Must be set before expected_size() runs, as layer_count() gives six only for a cube.
    image.dimension = ImageDimension::Cube;
    if (face_size == 0) {
        return Error{"cube face size is zero"};
    }
    if (bytes.size() != image.expected_size()) {
        return Error{fmt::format("cube of {}-pixel faces needs {} bytes, got {}", face_size, image.expected_size(),
                                 bytes.size())};
    }
    image.bytes = std::move(bytes);
    return image;
}

Status Image::reinterpret_stacked_as_cube() {
    if (dimension != ImageDimension::D2 || depth != 1) {
        return Error{"only a flat picture can become a cube"};
    }
    // The 64-bit product keeps a very large width from wrapping round to a false match.
    if (width == 0 || height != uint64_t{width} * 6 || bytes.size() != expected_size()) {
        return Error{fmt::format("a {}x{} picture is not six square faces stacked top to bottom", width, height)};
    }
    // The byte count still fits: 64x384 with one layer becomes 64x64 with six.
    height = width;
    dimension = ImageDimension::Cube;
    return {};
}

}  // namespace engine::asset
