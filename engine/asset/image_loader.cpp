/*
 * Turns a PNG file into an Image for the asset server, handing a read or decode error back as the
 * result of the load.
 */
#include "engine/asset/image_loader.hpp"

#include <span>

#include "engine/asset/png.hpp"
#include "engine/base/fs.hpp"

namespace engine::asset {

Result<Image> load_image(const std::filesystem::path& file, const ImageLoaderSettings& settings, LoadContext&) {
    Result<std::string> bytes = read_file(file);
    if (!bytes) {
        return Error{bytes.error()};
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
    Result<Image> image = decode_png(std::span(data, bytes->size()), {.keep_grey = settings.keep_grey});
    if (!image) {
        return image;
    }
    // Set after decoding, so the values of this request replace whatever the decoder left in these
    // fields.
    image->srgb = settings.srgb;
    image->sampler = settings.sampler;
    image->usage = settings.usage;
    return image;
}

void register_image_loader(AssetServer& server) {
    server.register_loader<Image, ImageLoaderSettings>({"png"}, &load_image);
}

}  // namespace engine::asset
