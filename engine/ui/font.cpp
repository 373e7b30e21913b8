/*
 * Checks that a font file is one FreeType can read and scale, then keeps its bytes and family name
 * in a Font. FreeType is opened just for that check and closed again, so a Font holds no FreeType
 * object.
 */
#include "engine/ui/font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "engine/base/fs.hpp"

namespace engine::ui {

Result<Font> font_from_bytes(std::string bytes) {
    // A library of its own: loads run on worker threads and FreeType libraries are not shared
    // across threads.
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return Error{"FreeType could not start"};
    }
    FT_Face face = nullptr;
    // The face reads straight from `bytes` without copying them, so they must stay alive while it
    // is open; index 0 picks the first font in the file.
    const FT_Error error = FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(bytes.data()),
                                              static_cast<FT_Long>(bytes.size()), 0, &face);
    if (error != 0) {
        FT_Done_FreeType(library);
        return Error{"not a font FreeType can read (error " + std::to_string(error) + ")"};
    }
    // The flag and the family name belong to the face, so both are taken before FT_Done_Face frees
    // it.
    const bool scalable = FT_IS_SCALABLE(face);
    Font font{std::make_shared<const std::string>(std::move(bytes)), face->family_name ? face->family_name : ""};
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    if (!scalable) {
        return Error{"the font has no outlines (bitmap fonts are not supported)"};
    }
    return font;
}

Result<Font> load_font(const std::filesystem::path& file, const FontLoaderSettings&, asset::LoadContext&) {
    Result<std::string> bytes = read_file(file);
    if (!bytes) {
        return Error{bytes.error()};
    }
    return font_from_bytes(std::move(bytes).value());
}

void register_font_loader(asset::AssetServer& server) {
    server.register_loader<Font, FontLoaderSettings>({"ttf", "otf"}, &load_font);
}

}  // namespace engine::ui
