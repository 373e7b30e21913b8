#pragma once
// Fonts: TrueType (and OpenType) files kept as bytes; the text module opens them with FreeType
// on the main thread at the sizes it needs.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "engine/asset/asset_server.hpp"
#include "engine/base/result.hpp"

namespace engine::ui {

struct Font {
    static constexpr std::string_view type_name = "Font";
    std::shared_ptr<const std::string> bytes;  // the whole file, shared by every size opened from it
    std::string family;                        // the family name the file gives
};

struct FontLoaderSettings {
    static constexpr std::string_view type_name = "FontLoaderSettings";
    bool operator==(const FontLoaderSettings&) const = default;
};

// The font from `bytes`, or why FreeType cannot read it as one.
Result<Font> font_from_bytes(std::string bytes);

// Reads the file at `file` as a Font.
Result<Font> load_font(const std::filesystem::path& file, const FontLoaderSettings& settings,
                       asset::LoadContext& context);

// Makes ".ttf" and ".otf" files load as Font.
void register_font_loader(asset::AssetServer& server);

// Where the bundled default font (DejaVu Sans from fonts-dejavu-core) is installed.
inline constexpr std::string_view default_font_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

}  // namespace engine::ui
