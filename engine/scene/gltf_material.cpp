/*
 * Turns the pictures and materials of a parsed glTF model into engine assets. While the file is
 * parsed, `decode_gltf_image` only sets aside the encoded bytes. `add_images` later checks sizes
 * against the budget, decodes in parallel, and applies colour and sampler settings worked out from
 * the materials and textures that use each picture. `add_materials` runs after it, since it looks
 * up the picture handles by index. A picture that fails keeps its place with an empty handle, so
 * materials using it still load.
 */
#include "engine/scene/gltf_material.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/asset/png.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/gltf_accessor.hpp"

namespace engine::scene {

namespace {

using asset::AddressMode;
using asset::FilterMode;

// Materials name a texture, which in turn names a picture. Either link may be absent or out of
// range, and both cases give nullopt.
std::optional<size_t> image_of_texture(const tinygltf::Model& model, int texture) {
    if (texture < 0 || static_cast<size_t>(texture) >= model.textures.size()) {
        return std::nullopt;
    }
    const int source = model.textures[static_cast<size_t>(texture)].source;
    if (source < 0 || static_cast<size_t>(source) >= model.images.size()) {
        return std::nullopt;
    }
    return static_cast<size_t>(source);
}

// Repeat is the glTF default, so it also covers unknown values.
AddressMode address_mode(int wrap) {
    switch (wrap) {
        case TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE: return AddressMode::ClampToEdge;
        case TINYGLTF_TEXTURE_WRAP_MIRRORED_REPEAT: return AddressMode::MirrorRepeat;
        default: return AddressMode::Repeat;
    }
}

asset::SamplerDescriptor sampler_of(const tinygltf::Sampler& sampler) {
    asset::SamplerDescriptor descriptor;
    descriptor.address_mode_u = address_mode(sampler.wrapS);
    descriptor.address_mode_v = address_mode(sampler.wrapT);
    descriptor.address_mode_w = AddressMode::Repeat;
    // Filters the file leaves open are linear.
    descriptor.mag_filter =
        sampler.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST ? FilterMode::Nearest : FilterMode::Linear;
    // glTF packs two choices into one value: the first word is the filter within a level, the
    // second the filter between levels. LINEAR_MIPMAP_NEAREST thus gives Linear and Nearest. An
    // unset filter reaches the default case.
    switch (sampler.minFilter) {
        case TINYGLTF_TEXTURE_FILTER_NEAREST:
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST:
            descriptor.min_filter = FilterMode::Nearest;
            descriptor.mipmap_filter = FilterMode::Nearest;
            break;
        case TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST:
            descriptor.min_filter = FilterMode::Linear;
            descriptor.mipmap_filter = FilterMode::Nearest;
            break;
        case TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR:
            descriptor.min_filter = FilterMode::Nearest;
            descriptor.mipmap_filter = FilterMode::Linear;
            break;
        default: descriptor.min_filter = FilterMode::Linear; descriptor.mipmap_filter = FilterMode::Linear;
    }
    return descriptor;
}

// Per picture: the settings the file implies (colour use and the first sampler naming it).
std::vector<asset::ImageLoaderSettings> implied_settings(const tinygltf::Model& model) {
    // A picture has one set of settings however many textures share it. It counts as sRGB as soon
    // as one material uses it for base colour or emission, even if another uses it as plain data.
    std::vector<asset::ImageLoaderSettings> settings(model.images.size());
    std::vector<bool> colour(model.images.size(), false);
    for (const tinygltf::Material& material : model.materials) {
        for (int texture : {material.pbrMetallicRoughness.baseColorTexture.index, material.emissiveTexture.index}) {
            if (auto image = image_of_texture(model, texture)) {
                colour[*image] = true;
            }
        }
    }
    std::vector<bool> has_sampler(model.images.size(), false);
    for (size_t t = 0; t < model.textures.size(); ++t) {
        const tinygltf::Texture& texture = model.textures[t];
        auto image = image_of_texture(model, static_cast<int>(t));
        // A texture without a valid sampler does not claim the picture. If texture 0 has none and
        // texture 1 has one, both naming picture 0, texture 1's sampler is used.
        if (image && !has_sampler[*image] && texture.sampler >= 0 &&
            static_cast<size_t>(texture.sampler) < model.samplers.size()) {
            settings[*image].sampler = sampler_of(model.samplers[static_cast<size_t>(texture.sampler)]);
            has_sampler[*image] = true;
        }
    }
    for (size_t i = 0; i < settings.size(); ++i) {
        settings[i].srgb = colour[i];
    }
    return settings;
}

}  // namespace

// Picture callback for tinygltf. Returning true without decoding keeps the parse going, so a bad
// picture cannot fail the whole file; its problem shows up later in `decode_images`.
bool decode_gltf_image(tinygltf::Image* image, int index, std::string*, std::string*, int, int,
                       const unsigned char* bytes, int size, void* user) {
    // The parser takes a buffer view's range on the file's word: those bytes are read after the
    // parse, once the range is checked.
    if (image->bufferView >= 0) {
        return true;
    }
    auto& decoded = *static_cast<DecodedImages*>(user);
    const auto slot = static_cast<size_t>(index);
    // Slots are addressed by picture index, and pictures in buffer views leave gaps: if only
    // picture 2 has its own bytes, slots 0 and 1 stay empty.
    if (decoded.encoded.size() <= slot) {
        decoded.encoded.resize(slot + 1);
    }
    // A negative size would give a reversed range, so it is treated as empty.
    decoded.encoded[slot].assign(bytes, bytes + std::max(size, 0));
    return true;
}

namespace {

// The encoded bytes of picture `index`: its own file's, or its buffer view's once checked.
Result<std::span<const uint8_t>> encoded_picture(const tinygltf::Model& model, const DecodedImages& decoded,
                                                 size_t index) {
    const int view = model.images[index].bufferView;
    if (view >= 0) {
        return buffer_view_bytes(model, view);
    }
    return std::span<const uint8_t>(decoded.encoded[index]);
}

// Whether picture `index` is to be decoded: its bytes are in range, its header reads as a PNG and
// its pixels fit in what is left of the budget. Otherwise its problem is kept.
bool due_for_decoding(const tinygltf::Model& model, DecodedImages& decoded, size_t index, ReadBudget& budget) {
    Result<std::span<const uint8_t>> encoded = encoded_picture(model, decoded, index);
    if (!encoded || encoded->empty()) {
        // No bytes and no error leaves the problem empty, which `add_images` reports as "missing".
        decoded.problems[index] = encoded ? std::string() : encoded.error();
        return false;
    }
    // Only the header is read here, so the cost of the pixels is known before any are allocated.
    // At 4 bytes per pixel a 40000x40000 picture needs 6,400,000,000 bytes, more than 32 bits
    // hold, hence the 64-bit product.
    Result<asset::PngSize> size = asset::read_png_size(*encoded);
    Status taken = size ? budget.take(uint64_t{size->width} * size->height * 4,
                                      fmt::format("a {}x{} picture", size->width, size->height))
                        : Status(Error{size.error()});
    decoded.problems[index] = taken ? std::string() : taken.error();
    return taken.ok();
}

// Works in two passes. The first runs on one thread and in index order, so the budget needs no
// lock and the same pictures fit on every load. The second decodes the accepted ones in parallel.
void decode_images(const tinygltf::Model& model, DecodedImages& decoded, asset::LoadContext& context,
                   ReadBudget& budget) {
    const size_t count = model.images.size();
    // The callback grew this list only up to the last picture it stored; the rest need slots
    // before they are indexed.
    decoded.encoded.resize(count);
    decoded.images.assign(count, std::nullopt);
    decoded.problems.assign(count, std::string());
    std::vector<size_t> due;
    for (size_t i = 0; i < count; ++i) {
        if (due_for_decoding(model, decoded, i, budget)) {
            due.push_back(i);
        }
    }
    // The lists already have their final size and each job writes only to slot `i`, which occurs
    // once in `due`, so jobs share no element.
    context.for_each_parallel(due.size(), [&model, &decoded, &due](size_t d) {
        const size_t i = due[d];
        // `value()` holds here because the first pass already checked the same range.
        Result<asset::Image> picture = asset::decode_png(encoded_picture(model, decoded, i).value());
        if (picture) {
            decoded.images[i] = std::move(picture).value();
        } else {
            decoded.problems[i] = picture.error();
        }
        // Frees the encoded bytes early to keep peak memory down. The decoder's span may point at
        // them, so this must follow decoding.
        decoded.encoded[i] = {};
    });
}

}  // namespace

std::vector<GltfImage> add_images(const tinygltf::Model& model, DecodedImages& decoded,
                                  const GltfLoaderSettings& settings, asset::LoadContext& context,
                                  const std::string& file, ReadBudget& budget) {
    decode_images(model, decoded, context, budget);
    std::vector<asset::ImageLoaderSettings> per_image = implied_settings(model);
    std::vector<GltfImage> images;
    for (size_t i = 0; i < model.images.size(); ++i) {
        // Added before the check for failure, so that position `i` always stands for picture `i`.
        GltfImage& out = images.emplace_back(GltfImage{model.images[i].uri, {}});
        std::optional<asset::Image>& picture = decoded.images[i];
        if (!picture) {
            const std::string why = decoded.problems[i].empty() ? "missing" : decoded.problems[i];
            engine::log::get("engine::scene")
                ->warn("'{}': texture {} ('{}') left out: {}", file, i, model.images[i].uri, why);
            continue;
        }
        // The hook sees the settings implied by the file and may change them; it runs before they
        // are copied to the picture.
        if (settings.image_settings != nullptr) {
            settings.image_settings(GltfImageInfo{i, model.images[i].uri}, per_image[i]);
        }
        picture->srgb = per_image[i].srgb;
        picture->sampler = per_image[i].sampler;
        picture->usage = per_image[i].usage;
        out.handle = context.add_labeled(fmt::format("Image{}", i), std::move(*picture));
        picture.reset();
    }
    return images;
}

namespace {

// The handle is empty both when the material names no usable texture and when the picture itself
// was left out.
asset::Handle<asset::Image> texture_handle(const tinygltf::Model& model, const std::vector<GltfImage>& images,
                                           int texture) {
    auto image = image_of_texture(model, texture);
    return image ? images[*image].handle : asset::Handle<asset::Image>{};
}

// Replaces only the components given: {0.5, 0.2, 0.1} over a fallback of {0, 0, 0, 1} gives {0.5,
// 0.2, 0.1, 1}. Values past the fourth are ignored.
glm::vec4 color_of(const std::vector<double>& factor, glm::vec4 fallback) {
    for (size_t i = 0; i < std::min<size_t>(factor.size(), 4); ++i) {
        fallback[static_cast<int>(i)] = static_cast<float>(factor[i]);
    }
    return fallback;
}

double as_number(const tinygltf::Value& value, double fallback) {
    return value.IsNumber() ? value.GetNumberAsDouble() : fallback;
}

double number_or(const tinygltf::Value& object, const char* key, double fallback) {
    return object.Has(key) ? as_number(object.Get(key), fallback) : fallback;
}

// A value that is not an array of two falls back whole, but a single bad entry falls back alone:
// ["x", 2] over {1, 1} gives {1, 2}.
glm::vec2 pair_or(const tinygltf::Value& object, const char* key, glm::vec2 fallback) {
    if (!object.Has(key) || !object.Get(key).IsArray() || object.Get(key).ArrayLen() != 2) {
        return fallback;
    }
    const tinygltf::Value& pair = object.Get(key);
    return {static_cast<float>(as_number(pair.Get(0), fallback.x)),
            static_cast<float>(as_number(pair.Get(1), fallback.y))};
}

// Offset, then rotation (counter-clockwise in UV space), then scale, as one affine 2D matrix.
glm::mat3 uv_transform_of(const tinygltf::ExtensionMap& extensions) {
    auto it = extensions.find("KHR_texture_transform");
    if (it == extensions.end() || !it->second.IsObject()) {
        return glm::mat3(1.0f);
    }
    const glm::vec2 offset = pair_or(it->second, "offset", {0.0f, 0.0f});
    const glm::vec2 scale = pair_or(it->second, "scale", {1.0f, 1.0f});
    const auto angle = static_cast<float>(number_or(it->second, "rotation", 0.0));
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    glm::mat3 m(1.0f);
    // glm indexes columns, so `m[0]` is where the u axis goes. A point is scaled first, then
    // rotated, then shifted. With a quarter turn, scale (2, 1) and offset (0.5, 0), the columns
    // are (0, -2), (1, 0) and (0.5, 0), and UV (1, 0) lands on (0.5, -2).
    m[0] = glm::vec3(c * scale.x, -s * scale.x, 0.0f);
    m[1] = glm::vec3(s * scale.y, c * scale.y, 0.0f);
    m[2] = glm::vec3(offset, 1.0f);
    return m;
}

asset::StandardMaterial standard_material(const tinygltf::Model& model, const tinygltf::Material& material,
                                          const std::vector<GltfImage>& images) {
    const tinygltf::PbrMetallicRoughness& pbr = material.pbrMetallicRoughness;
    asset::StandardMaterial out;
    out.base_color = color_of(pbr.baseColorFactor, glm::vec4(1.0f));
    out.base_color_texture = texture_handle(model, images, pbr.baseColorTexture.index);
    out.emissive = color_of(material.emissiveFactor, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    // Keeps alpha at 1 even if the file's factor carries a fourth value.
    out.emissive.a = 1.0f;
    out.emissive_texture = texture_handle(model, images, material.emissiveTexture.index);
    out.metallic = static_cast<float>(pbr.metallicFactor);
    out.perceptual_roughness = static_cast<float>(pbr.roughnessFactor);
    out.metallic_roughness_texture = texture_handle(model, images, pbr.metallicRoughnessTexture.index);
    out.normal_map_texture = texture_handle(model, images, material.normalTexture.index);
    out.normal_map_scale = static_cast<float>(material.normalTexture.scale);
    out.occlusion_texture = texture_handle(model, images, material.occlusionTexture.index);
    out.occlusion_strength = static_cast<float>(material.occlusionTexture.strength);
    // Any other mode, "OPAQUE" included, keeps the default of `StandardMaterial`; the cutoff is
    // read for "MASK" only.
    if (material.alphaMode == "MASK") {
        out.alpha_mode = asset::AlphaMode::Mask;
        out.alpha_cutoff = static_cast<float>(material.alphaCutoff);
    } else if (material.alphaMode == "BLEND") {
        out.alpha_mode = asset::AlphaMode::Blend;
    }
    // The extension counts by its presence alone; its content is not read.
    out.unlit = material.extensions.contains("KHR_materials_unlit");
    out.double_sided = material.doubleSided;
    out.cull_back_faces = !material.doubleSided;
    // The material holds a single UV transform, taken from the base colour texture.
    out.uv_transform = uv_transform_of(pbr.baseColorTexture.extensions);
    return out;
}

}  // namespace

// `images` must be the list from `add_images` for the same model, because handles are looked up by
// file index. One entry is added per material in file order, which `add_meshes` relies on when it
// resolves material indices.
std::vector<GltfMaterial> add_materials(const tinygltf::Model& model, const std::vector<GltfImage>& images,
                                        asset::LoadContext& context) {
    std::vector<GltfMaterial> materials;
    for (size_t i = 0; i < model.materials.size(); ++i) {
        const tinygltf::Material& material = model.materials[i];
        materials.push_back(
            {material.name,
             context.add_labeled(fmt::format("Material{}", i), standard_material(model, material, images)),
             {}});
    }
    return materials;
}

}  // namespace engine::scene
