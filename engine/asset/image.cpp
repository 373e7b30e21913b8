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

size_t Image::expected_size() const {
    return size_t{width} * height * depth * bytes_per_pixel(format);
}

Result<Image> Image::from_bytes(uint32_t width, uint32_t height, uint32_t depth, ImageFormat format, bool srgb,
                                std::vector<uint8_t> bytes) {
    Image image;
    image.width = width;
    image.height = height;
    image.depth = depth;
    image.format = format;
    image.srgb = srgb;
    if (width == 0 || height == 0 || depth == 0) {
        return Error{fmt::format("image size {}x{}x{} has a zero side", width, height, depth)};
    }
    if (bytes.size() != image.expected_size()) {
        return Error{fmt::format("image {}x{}x{} needs {} bytes, got {}", width, height, depth,
                                 image.expected_size(), bytes.size())};
    }
    image.bytes = std::move(bytes);
    return image;
}

}  // namespace engine::asset
