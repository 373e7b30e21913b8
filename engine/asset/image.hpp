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

// How the renderer views the pixels: a flat picture, a volume of `depth` slices, or a cube of six
// square faces stored one after another in the order +X, -X, +Y, -Y, +Z, -Z.
enum class ImageDimension { D2, D3, Cube };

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
    bool srgb = true;                          // colour bytes are sRGB-encoded (meaningful for Rgba8 only)
    std::vector<uint8_t> bytes;                // rows top to bottom, tightly packed
    std::optional<SamplerDescriptor> sampler;  // none: the renderer's default sampler
    RenderAssetUsages usage;
    ImageDimension dimension = ImageDimension::D2;  // Cube: width x height is one face
    // Bits the program keeps on a loaded picture, for example that a one-time conversion of its
    // pixels was done; the engine never reads them. A reload starts with none.
    uint32_t program_marks = 0;

    // An image over `bytes`, or the reason when their size does not match the dimensions. A depth
    // above 1 makes a 3D image (D3), with the slices one after another.
    static Result<Image> from_bytes(uint32_t width, uint32_t height, uint32_t depth, ImageFormat format, bool srgb,
                                    std::vector<uint8_t> bytes);

    // A cube over `bytes`: six square faces of `face_size` pixels, one after another.
    static Result<Image> cube_from_bytes(uint32_t face_size, ImageFormat format, bool srgb, std::vector<uint8_t> bytes);

    // Turns a flat picture of six square faces stacked top to bottom (a strip six times as high as
    // it is wide, as a PNG sky is drawn) into a cube of those faces; the bytes stay as they are.
    // On failure the image is unchanged.
    Status reinterpret_stacked_as_cube();

    // 6 for a cube, else 1.
    uint32_t layer_count() const { return dimension == ImageDimension::Cube ? 6 : 1; }
    // Size in bytes that width, height, depth, layers and format call for.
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
