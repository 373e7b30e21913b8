#pragma once
// glTF pictures and materials to image and standard-material sub-assets.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <tiny_gltf.h>

#include "engine/asset/image.hpp"
#include "engine/asset/load_context.hpp"
#include "engine/scene/gltf.hpp"
#include "engine/scene/gltf_budget.hpp"

namespace engine::scene {

// The pictures of a file by glTF image index: their bytes as the parser found them, then decoded.
struct DecodedImages {
    std::vector<std::vector<uint8_t>> encoded;  // emptied once decoded
    std::vector<std::optional<asset::Image>> images;
    std::vector<std::string> problems;  // why a picture could not be decoded; empty when it was
};

// The tinygltf image callback: keeps the bytes of a picture file in `user` (a DecodedImages) for
// decoding after the parse, when all pictures decode side by side; a picture in a buffer view is
// read from there after the parse, once the view's range is checked. Never fails the whole file.
bool decode_gltf_image(tinygltf::Image* image, int index, std::string* error, std::string* warning, int, int,
                       const unsigned char* bytes, int size, void* user);

// Decodes every kept picture, side by side on the loader threads, then adds each as an image
// sub-asset with the colour space its materials need, the glTF sampler and the per-image settings
// function applied. Each picture's pixels are taken from `budget` before it is decoded. Missing
// and unreadable pictures keep no handle and are logged once each, naming `file`.
std::vector<GltfImage> add_images(const tinygltf::Model& model, DecodedImages& decoded,
                                  const GltfLoaderSettings& settings, asset::LoadContext& context,
                                  const std::string& file, ReadBudget& budget);

// Adds every material as a standard-material sub-asset referring to the image handles.
std::vector<GltfMaterial> add_materials(const tinygltf::Model& model, const std::vector<GltfImage>& images,
                                        asset::LoadContext& context);

}  // namespace engine::scene
