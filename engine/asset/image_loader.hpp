#pragma once
// The PNG loader of the asset server.

#include <filesystem>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/image.hpp"
#include "engine/asset/load_context.hpp"

namespace engine::asset {

// Reads and decodes the PNG file at `file`, then applies the colour space, sampler and usage of `settings`.
Result<Image> load_image(const std::filesystem::path& file, const ImageLoaderSettings& settings, LoadContext& context);

// Makes ".png" files load as Image.
void register_image_loader(AssetServer& server);

}  // namespace engine::asset
