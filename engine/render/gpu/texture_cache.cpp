#include "engine/render/gpu/texture_cache.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "engine/base/log.hpp"
#include "engine/render/environment.hpp"
#include "engine/render/gpu/context.hpp"

namespace engine::render {

namespace {

VkSamplerAddressMode to_vk(asset::AddressMode mode) {
    switch (mode) {
        case asset::AddressMode::Repeat: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case asset::AddressMode::MirrorRepeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case asset::AddressMode::ClampToBorder: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        // Clamping to the edge shares the final return, which also catches a value outside the
        // enum.
        case asset::AddressMode::ClampToEdge: break;
    }
    return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
}

VkFilter to_vk(asset::FilterMode mode) {
    return mode == asset::FilterMode::Linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

// An unset colour equals neither constant and ends up as transparent black.
VkBorderColor to_vk(std::optional<asset::BorderColor> color) {
    if (color == asset::BorderColor::OpaqueBlack) {
        return VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    }
    if (color == asset::BorderColor::OpaqueWhite) {
        return VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    }
    return VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
}

// The caller owns the sampler; TextureCache keeps it in samplers_ or default_sampler_ and destroys
// it.
Result<VkSampler> make_sampler(VkDevice device, const asset::SamplerDescriptor& d) {
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = to_vk(d.mag_filter);
    info.minFilter = to_vk(d.min_filter);
    info.mipmapMode =
        d.mipmap_filter == asset::FilterMode::Linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = to_vk(d.address_mode_u);
    info.addressModeV = to_vk(d.address_mode_v);
    info.addressModeW = to_vk(d.address_mode_w);
    info.minLod = d.lod_min_clamp;
    info.maxLod = d.lod_max_clamp;
    info.borderColor = to_vk(d.border_color);
    // Anisotropy stays off: the device is created without it, and CPU devices cannot afford it.
    info.anisotropyEnable = VK_FALSE;
    VkSampler sampler = VK_NULL_HANDLE;
    if (VkResult r = vkCreateSampler(device, &info, nullptr, &sampler); r != VK_SUCCESS) {
        return vk_error("vkCreateSampler", r);
    }
    return sampler;
}

// Makes a single pixel, as ImageDesc defaults to 1x1. With slices at 1 it becomes a 1x1x1 3D
// image, and in both cases the four bytes are exactly what upload_image expects.
Result<Image> solid_image(GpuContext& gpu, std::array<uint8_t, 4> rgba, uint32_t slices = 0) {
    ImageDesc desc;
    desc.format = VK_FORMAT_R8G8B8A8_UNORM;
    desc.slices = slices;
    auto image = Image::create(gpu, desc);
    if (!image) {
        return image;
    }
    if (Status s = upload_image(gpu, *image, std::as_bytes(std::span(rgba))); !s) {
        return Error{s.error()};
    }
    return image;
}

const char* shape_name(TextureShape shape) {
    switch (shape) {
        case TextureShape::Cube: return "a cube";
        case TextureShape::Volume: return "a volume";
        case TextureShape::Flat: break;
    }
    return "a picture";
}

Error too_large(uint32_t side, uint32_t limit) {
    return Error{fmt::format("a side of {} is beyond the device's limit of {}", side, limit)};
}

Result<ImageDesc> flat_desc(const asset::Image& image, const VkPhysicalDeviceLimits& limits) {
    if (image.dimension != asset::ImageDimension::D2 || image.depth != 1) {
        return Error{"it is not a flat picture"};
    }
    if (image.width == 0 || image.height == 0) {
        return Error{"the image is empty"};
    }
    if (std::max(image.width, image.height) > limits.maxImageDimension2D) {
        return too_large(std::max(image.width, image.height), limits.maxImageDimension2D);
    }
    // Only the size is set here; sampled_image_desc fills in the format, and the other fields keep
    // their defaults.
    return ImageDesc{image.width, image.height};
}

// Accepts either a cube asset, whose width is the face size, or a flat 2D picture holding the
// faces, whose face size comes from cube_face_size. Both end as 6 square layers, and the limit is
// checked against one face and not the whole strip.
Result<ImageDesc> cube_desc(const asset::Image& image, const VkPhysicalDeviceLimits& limits) {
    uint32_t face = 0;
    if (image.dimension == asset::ImageDimension::Cube) {
        if (image.width == 0 || image.width != image.height) {
            return Error{fmt::format("cube faces of {}x{} are not square", image.width, image.height)};
        }
        face = image.width;
    } else if (image.dimension == asset::ImageDimension::D2 && image.depth == 1) {
        auto strip = cube_face_size(image.width, image.height);
        if (!strip) {
            return Error{strip.error()};
        }
        face = *strip;
    } else {
        return Error{"a volume is no cube"};
    }
    if (face > limits.maxImageDimensionCube) {
        return too_large(face, limits.maxImageDimensionCube);
    }
    ImageDesc desc{face, face};
    desc.layers = 6;
    desc.cube = true;
    return desc;
}

Result<ImageDesc> volume_desc(const asset::Image& image, const VkPhysicalDeviceLimits& limits) {
    if (image.dimension != asset::ImageDimension::D3) {
        return Error{"it is not a 3D image"};
    }
    if (image.width == 0 || image.height == 0 || image.depth == 0) {
        return Error{fmt::format("{}x{}x{} has a zero side", image.width, image.height, image.depth)};
    }
    const uint32_t side = std::max({image.width, image.height, image.depth});
    if (side > limits.maxImageDimension3D) {
        return too_large(side, limits.maxImageDimension3D);
    }
    ImageDesc desc{image.width, image.height};
    // A depth of 1 is still a 3D image, because any slice count above 0 selects the 3D type and
    // view.
    desc.slices = image.depth;
    return desc;
}

}  // namespace

Result<ImageDesc> sampled_image_desc(const asset::Image& image, TextureShape shape,
                                     const VkPhysicalDeviceLimits& limits) {
    // The shape check runs first, as it rejects sizes that are zero or beyond the device's limits.
    // The format and byte count are checked afterwards for all shapes alike.
    auto desc = shape == TextureShape::Cube     ? cube_desc(image, limits)
                : shape == TextureShape::Volume ? volume_desc(image, limits)
                                                : flat_desc(image, limits);
    if (!desc) {
        return desc;
    }
    desc->format = vk_format(image);
    if (desc->format == VK_FORMAT_UNDEFINED) {
        return Error{"its pixel format cannot be sampled"};
    }
    // The pixels are later copied as they are, so a short or overlong asset is turned away before
    // any GPU object is made.
    if (image.bytes.size() != image.expected_size()) {
        return Error{fmt::format("{} bytes where its size needs {}", image.bytes.size(), image.expected_size())};
    }
    return desc;
}

// The srgb flag matters only for Rgba8; the other formats ignore it. UNDEFINED is the answer for a
// value outside the enum, and sampled_image_desc turns it into an error.
VkFormat vk_format(const asset::Image& image) {
    switch (image.format) {
        case asset::ImageFormat::Rgba8: return image.srgb ? VK_FORMAT_R8G8B8A8_SRGB : VK_FORMAT_R8G8B8A8_UNORM;
        case asset::ImageFormat::R8: return VK_FORMAT_R8_UNORM;
        case asset::ImageFormat::Rgba16F: return VK_FORMAT_R16G16B16A16_SFLOAT;
        case asset::ImageFormat::Rgba32F: return VK_FORMAT_R32G32B32A32_SFLOAT;
    }
    return VK_FORMAT_UNDEFINED;
}

Result<std::unique_ptr<TextureCache>> TextureCache::create(GpuContext& gpu) {
    std::unique_ptr<TextureCache> cache(new TextureCache(gpu));
    auto white = solid_image(gpu, {255, 255, 255, 255});
    // 128 / 255 is about 0.502, which the usual 2x - 1 unpacking turns into about 0.004, so the
    // normal points almost exactly along +Z.
    auto flat = solid_image(gpu, {128, 128, 255, 255});
    // One slice instead of the default 0, so that the view is 3D and fits a binding that expects a
    // volume.
    auto volume = solid_image(gpu, {0, 0, 0, 255}, 1);
    for (const Result<Image>* made : {&white, &flat, &volume}) {
        if (!*made) {
            return Error{made->error()};
        }
    }
    cache->white_ = std::move(*white);
    cache->flat_normal_ = std::move(*flat);
    cache->empty_volume_ = std::move(*volume);
    asset::SamplerDescriptor linear_repeat;
    linear_repeat.address_mode_u = linear_repeat.address_mode_v = linear_repeat.address_mode_w =
        asset::AddressMode::Repeat;
    linear_repeat.mag_filter = linear_repeat.min_filter = linear_repeat.mipmap_filter = asset::FilterMode::Linear;
    auto sampler = make_sampler(gpu.device(), linear_repeat);
    if (!sampler) {
        return Error{sampler.error()};
    }
    cache->default_sampler_ = *sampler;
    return cache;
}

// The default sampler is never put in samplers_, even when sampler_for falls back to it, so it is
// destroyed once. The device must still exist and no longer be using any of these samplers.
TextureCache::~TextureCache() {
    for (auto& [descriptor, sampler] : samplers_) {
        vkDestroySampler(gpu_->device(), sampler, nullptr);
    }
    vkDestroySampler(gpu_->device(), default_sampler_, nullptr);
}

// Searches linearly for an equal descriptor, so images with the same settings share one sampler. A
// failed creation is not stored, and the next call with that descriptor tries and warns again.
VkSampler TextureCache::sampler_for(const std::optional<asset::SamplerDescriptor>& descriptor) {
    if (!descriptor) {
        return default_sampler_;
    }
    for (const auto& [known, sampler] : samplers_) {
        if (known == *descriptor) {
            return sampler;
        }
    }
    auto sampler = make_sampler(gpu_->device(), *descriptor);
    if (!sampler) {
        log::get("engine::render")->warn("sampler not made, using the default: {}", sampler.error());
        return default_sampler_;
    }
    samplers_.emplace_back(*descriptor, *sampler);
    return *sampler;
}

// Returns null on failure, after logging the reason and marking the key as failed. Uploading waits
// for the GPU, so the first use of a texture stalls the caller.
std::shared_ptr<TextureCache::Entry> TextureCache::upload(Key key, const asset::Image& image) {
    auto fail = [&](const std::string& reason) -> std::shared_ptr<Entry> {
        log::get("engine::render")->warn("image {} not sampled as {}: {}", key.id, shape_name(key.shape), reason);
        failed_[key] = true;
        return nullptr;
    };
    auto desc = sampled_image_desc(image, key.shape, gpu_->properties().limits);
    if (!desc) {
        return fail(desc.error());
    }
    // Mips need a format that can be blitted linearly; otherwise the image keeps its single level.
    // Each mip is read to make the next, hence the extra transfer source usage. A 256x64 picture
    // gets 9 levels.
    if (key.shape != TextureShape::Volume && supports_linear_blit(*gpu_, desc->format)) {
        desc->mip_levels = full_mip_count(desc->width, desc->height);
        desc->usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    }
    auto gpu_image = Image::create(*gpu_, *desc);
    if (!gpu_image) {
        return fail(gpu_image.error());
    }
    if (Status s = upload_image(*gpu_, *gpu_image, std::as_bytes(std::span(image.bytes))); !s) {
        return fail(s.error());
    }
    auto entry = std::make_shared<Entry>();
    entry->image = std::move(*gpu_image);
    entry->sampler = sampler_for(image.sampler);
    return textures_.emplace(key, std::move(entry)).first->second;
}

std::optional<TextureBinding> TextureCache::find(const asset::Handle<asset::Image>& handle,
                                                 const asset::Assets<asset::Image>* images, TextureShape shape) {
    if (handle.is_none()) {
        return std::nullopt;
    }
    // The shape is part of the key, so one asset can be cached as a flat picture and as a cube
    // side by side.
    const Key key{handle.id(), shape};
    // A hit returns before the asset is looked at. A changed asset therefore keeps its old texture
    // until invalidate() is called, and `images` may be null for one already uploaded.
    if (auto it = textures_.find(key); it != textures_.end()) {
        return TextureBinding{it->second->image.view(), it->second->sampler};
    }
    const asset::Image* image = images ? images->get(handle) : nullptr;
    // An asset that is not there yet is not marked as failed, so a later call picks it up once it
    // has loaded.
    if (image == nullptr || failed_.contains(key)) {
        return std::nullopt;
    }
    auto entry = upload(key, *image);
    return entry ? std::optional(TextureBinding{entry->image.view(), entry->sampler}) : std::nullopt;
}

TextureBinding TextureCache::resolve(const asset::Handle<asset::Image>& handle,
                                     const asset::Assets<asset::Image>* images, TextureFallback fallback) {
    const TextureBinding stand_in{fallback == TextureFallback::White ? white_.view() : flat_normal_.view(),
                                  default_sampler_};
    // Render targets come before uploaded textures. The asset is consulted only for its sampler,
    // so a target works without one. A none handle never matches, whatever its id is.
    if (auto target = render_targets_.find(handle.id()); target != render_targets_.end() && !handle.is_none()) {
        const asset::Image* image = images ? images->get(handle) : nullptr;
        return {target->second, image ? sampler_for(image->sampler) : default_sampler_};
    }
    return find(handle, images, TextureShape::Flat).value_or(stand_in);
}

// Drops the asset in all shapes, so the next find() uploads it afresh. Render targets are left
// alone.
void TextureCache::invalidate(asset::AssetId id, RetiredObjects& retired) {
    for (TextureShape shape : {TextureShape::Flat, TextureShape::Cube, TextureShape::Volume}) {
        // Forgetting the failure gives a corrected image another try.
        failed_.erase({id, shape});
        if (auto it = textures_.find({id, shape}); it != textures_.end()) {
            // The entry moves to the caller's list before its slot is erased, which keeps the
            // image alive for frames still reading it. Its sampler stays in samplers_, as other
            // textures may share it.
            retired.push_back(std::move(it->second));
            textures_.erase(it);
        }
    }
}

}  // namespace engine::render
