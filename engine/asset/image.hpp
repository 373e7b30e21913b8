#pragma once
// CPU-side pictures: pixel bytes in one of a few formats, plus how the renderer should sample them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.hpp"

namespace engine::asset {

enum class ImageFormat { Rgba8, R8, Rgba16F, Rgba32F };

// Bytes of one pixel in `format`.
size_t bytes_per_pixel(ImageFormat format);

enum class AddressMode { ClampToEdge, Repeat, MirrorRepeat, ClampToBorder };
enum class FilterMode { Nearest, Linear };
enum class CompareFunction { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class BorderColor { TransparentBlack, OpaqueBlack, OpaqueWhite };

// An explicit sampler. The defaults are the plain "unsmoothed" sampler: clamp to edge, nearest
// filtering everywhere, level of detail 0..32, no anisotropy, no comparison, no border colour.
struct SamplerDescriptor {
    std::optional<std::string> label;
    AddressMode address_mode_u = AddressMode::ClampToEdge;
    AddressMode address_mode_v = AddressMode::ClampToEdge;
    AddressMode address_mode_w = AddressMode::ClampToEdge;
    FilterMode mag_filter = FilterMode::Nearest;
    FilterMode min_filter = FilterMode::Nearest;
    FilterMode mipmap_filter = FilterMode::Nearest;
    float lod_min_clamp = 0.0f;
    float lod_max_clamp = 32.0f;
    std::optional<CompareFunction> compare;
    uint16_t anisotropy_clamp = 1;
    std::optional<BorderColor> border_color;

    bool operator==(const SamplerDescriptor&) const = default;
};

// Which worlds keep an asset's data: the main world keeps the CPU copy readable after the
// renderer has taken it; the render world uploads it. Both by default.
struct RenderAssetUsages {
    bool main_world = true;
    bool render_world = true;

    bool operator==(const RenderAssetUsages&) const = default;
};

struct Image {
    static constexpr std::string_view type_name = "Image";

    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;  // slices of a 3D image; 1 for a 2D image
    ImageFormat format = ImageFormat::Rgba8;
    bool srgb = true;  // colour bytes are sRGB-encoded (meaningful for Rgba8 only)
    std::vector<uint8_t> bytes;  // rows top to bottom, tightly packed
    std::optional<SamplerDescriptor> sampler;  // none: the renderer's default sampler
    RenderAssetUsages usage;

    // An image over `bytes`, or the reason when their size does not match the dimensions.
    static Result<Image> from_bytes(uint32_t width, uint32_t height, uint32_t depth, ImageFormat format,
                                    bool srgb, std::vector<uint8_t> bytes);

    // Size in bytes that width, height, depth and format call for.
    size_t expected_size() const;
};

// Settings of one image load; a per-load settings function may change them before the file is read.
struct ImageLoaderSettings {
    static constexpr std::string_view type_name = "ImageLoaderSettings";

    bool srgb = true;
    std::optional<SamplerDescriptor> sampler;  // none: the renderer's default sampler
    RenderAssetUsages usage;
    bool keep_grey = false;  // an 8-bit grey picture without transparency stays one channel (R8)

    bool operator==(const ImageLoaderSettings&) const = default;
};

}  // namespace engine::asset
