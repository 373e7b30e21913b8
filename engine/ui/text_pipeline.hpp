#pragma once
// Shaping and glyph caching: turns a string in a font at a pixel size into positioned glyphs,
// shaping with HarfBuzz and rasterising each glyph once with FreeType into a GlyphAtlas.
// Main thread only (FreeType objects are not shared across threads).
#include <memory>
#include <string_view>
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"
#include "engine/base/result.hpp"
#include "engine/ui/font.hpp"
#include "engine/ui/glyph_atlas.hpp"
#include "engine/ui/text.hpp"
#include "engine/ui/text_wrap.hpp"

namespace engine::ui {

class TextPipeline {
public:
    TextPipeline();
    ~TextPipeline();
    TextPipeline(TextPipeline&&) noexcept;
    TextPipeline& operator=(TextPipeline&&) noexcept;

    // Shapes `text` in `font` (known by `font_id`) at `size_px` physical pixels per em into
    // unbroken lines, one per "\n", that layout can break to a width. New glyphs go into the
    // atlas, whose pages live in `images`. Fails for a size that is not a positive number or a
    // font FreeType cannot open.
    Result<ShapedText> shape(const Font& font, asset::AssetId font_id, std::string_view text, float size_px,
                             Justify justify, asset::Assets<asset::Image>& images);

    // As shape(), broken at line feeds only, lines placed under one another and justified
    // against the widest.
    Result<TextLayoutInfo> layout(const Font& font, asset::AssetId font_id, std::string_view text, float size_px,
                                  Justify justify, asset::Assets<asset::Image>& images);

    // The bundled default font, read on first use; null when it is not installed (logged once).
    const Font* default_font();

    const GlyphAtlas& atlas() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::ui
