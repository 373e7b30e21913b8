#include "engine/ui/text_pipeline.hpp"

#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include "engine/base/fs.hpp"
#include "engine/base/log.hpp"

namespace engine::ui {

namespace {

constexpr float max_size_px = 2048.0f;  // larger glyphs would not fit an atlas page anyway

// One font opened at one pixel size, with its HarfBuzz twin.
struct SizedFace {
    std::shared_ptr<const std::string> bytes;  // FreeType reads the file from here while the face lives
    FT_Face face = nullptr;
    hb_font_t* shaper = nullptr;
};

struct GlyphKey {
    asset::AssetId font;
    uint32_t size_px;
    uint32_t glyph;
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        return std::hash<uint64_t>{}((k.font * 0x9E3779B97F4A7C15ull) ^ (uint64_t{k.size_px} << 32) ^ k.glyph);
    }
};

// A rasterised glyph: where it sits in the atlas (none for blank glyphs such as a space) and
// its bitmap's offset from the pen position.
struct CachedGlyph {
    std::optional<GlyphAtlas::Entry> entry;
    glm::vec2 bearing{0.0f};  // left, top (up from the baseline)
};

struct PlacedGlyph {
    glm::vec2 position;
    const CachedGlyph* glyph;
};

}  // namespace

struct TextPipeline::Impl {
    FT_Library library = nullptr;
    std::unordered_map<uint64_t, SizedFace> faces;  // by font id and size
    std::unordered_map<GlyphKey, CachedGlyph, GlyphKeyHash> glyphs;
    GlyphAtlas atlas;
    hb_buffer_t* buffer = nullptr;
    std::optional<Font> default_font;
    bool default_font_tried = false;

    Impl() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
        }
        buffer = hb_buffer_create();
    }
    ~Impl() {
        for (auto& [key, sized] : faces) {
            hb_font_destroy(sized.shaper);
            FT_Done_Face(sized.face);
        }
        hb_buffer_destroy(buffer);
        if (library) {
            FT_Done_FreeType(library);
        }
    }

    Result<SizedFace*> face(const Font& font, asset::AssetId font_id, uint32_t size_px) {
        const uint64_t key = (font_id << 16) ^ size_px;
        if (auto it = faces.find(key); it != faces.end()) {
            return &it->second;
        }
        if (library == nullptr || !font.bytes) {
            return Error{"FreeType is not available"};
        }
        SizedFace sized{font.bytes};
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(font.bytes->data()),
                               static_cast<FT_Long>(font.bytes->size()), 0, &sized.face) != 0) {
            return Error{"FreeType cannot open the font"};
        }
        if (FT_Set_Pixel_Sizes(sized.face, 0, size_px) != 0) {
            FT_Done_Face(sized.face);
            return Error{"the font has no size " + std::to_string(size_px)};
        }
        sized.shaper = hb_ft_font_create_referenced(sized.face);
        return &faces.emplace(key, sized).first->second;
    }

    const CachedGlyph& glyph(const SizedFace& sized, asset::AssetId font_id, uint32_t size_px, uint32_t index,
                             asset::Assets<asset::Image>& images) {
        const GlyphKey key{font_id, size_px, index};
        if (auto it = glyphs.find(key); it != glyphs.end()) {
            return it->second;
        }
        CachedGlyph cached;
        FT_GlyphSlot slot = sized.face->glyph;
        if (FT_Load_Glyph(sized.face, index, FT_LOAD_DEFAULT) == 0 &&
            FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0 && slot->bitmap.rows > 0) {
            const FT_Bitmap& bitmap = slot->bitmap;
            const uint32_t pitch = static_cast<uint32_t>(std::abs(bitmap.pitch));
            cached.entry = atlas.add(bitmap.width, bitmap.rows,
                                     std::span<const uint8_t>(bitmap.buffer, size_t{pitch} * bitmap.rows), pitch,
                                     images);
            cached.bearing = {static_cast<float>(slot->bitmap_left), static_cast<float>(slot->bitmap_top)};
        }
        return glyphs.emplace(key, cached).first->second;
    }
};

TextPipeline::TextPipeline() : impl_(std::make_unique<Impl>()) {}
TextPipeline::~TextPipeline() = default;
TextPipeline::TextPipeline(TextPipeline&&) noexcept = default;
TextPipeline& TextPipeline::operator=(TextPipeline&&) noexcept = default;

const GlyphAtlas& TextPipeline::atlas() const {
    return impl_->atlas;
}

const Font* TextPipeline::default_font() {
    if (!impl_->default_font_tried) {
        impl_->default_font_tried = true;
        Result<std::string> bytes = read_file(std::string(default_font_path));
        Result<Font> font = bytes ? font_from_bytes(std::move(bytes).value()) : Result<Font>(Error{bytes.error()});
        if (font) {
            impl_->default_font = std::move(font).value();
        } else {
            log::get("engine::ui")->warn("default font {}: {}; text without a font is not drawn",
                                         default_font_path, font.error());
        }
    }
    return impl_->default_font ? &*impl_->default_font : nullptr;
}

Result<TextLayoutInfo> TextPipeline::layout(const Font& font, asset::AssetId font_id, std::string_view text,
                                            float size_px, Justify justify, asset::Assets<asset::Image>& images) {
    if (!(size_px >= 1.0f && size_px <= max_size_px)) {
        return Error{"font size " + std::to_string(size_px) + " px is outside 1.." + std::to_string(max_size_px)};
    }
    const auto size = static_cast<uint32_t>(std::lround(size_px));
    Result<SizedFace*> sized = impl_->face(font, font_id, size);
    if (!sized) {
        return Error{sized.error()};
    }
    const FT_Size_Metrics& metrics = (*sized)->face->size->metrics;
    const float line_height = static_cast<float>(metrics.height) / 64.0f;
    const float ascender = static_cast<float>(metrics.ascender) / 64.0f;

    TextLayoutInfo info;
    info.atlas_page_size = impl_->atlas.page_size();
    std::vector<std::pair<size_t, float>> lines;  // first glyph and width of each line
    size_t line_start = 0;
    float baseline = ascender;
    while (line_start <= text.size()) {
        const size_t end = std::min(text.find('\n', line_start), text.size());
        hb_buffer_t* buffer = impl_->buffer;
        hb_buffer_reset(buffer);
        hb_buffer_add_utf8(buffer, text.data() + line_start, static_cast<int>(end - line_start), 0,
                           static_cast<int>(end - line_start));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape((*sized)->shaper, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        lines.emplace_back(info.glyphs.size(), 0.0f);
        float pen = 0.0f;
        for (unsigned i = 0; i < count; ++i) {
            const CachedGlyph& glyph = impl_->glyph(**sized, font_id, size, infos[i].codepoint, images);
            if (glyph.entry) {
                const glm::vec2 origin{pen + static_cast<float>(positions[i].x_offset) / 64.0f + glyph.bearing.x,
                                       baseline - static_cast<float>(positions[i].y_offset) / 64.0f - glyph.bearing.y};
                info.glyphs.push_back({origin, glm::vec2(glyph.entry->size),
                                       impl_->atlas.page(glyph.entry->page).as_weak(), glyph.entry->origin});
            }
            pen += static_cast<float>(positions[i].x_advance) / 64.0f;
        }
        lines.back().second = pen;
        info.size.x = std::max(info.size.x, pen);
        baseline += line_height;
        line_start = end + 1;
    }
    info.size.y = text.empty() ? 0.0f : line_height * static_cast<float>(lines.size());
    const float share = justify == Justify::Center ? 0.5f : justify == Justify::Right ? 1.0f : 0.0f;
    for (size_t line = 0; line < lines.size() && share > 0.0f; ++line) {
        const size_t last = line + 1 < lines.size() ? lines[line + 1].first : info.glyphs.size();
        const float shift = std::round((info.size.x - lines[line].second) * share);
        for (size_t g = lines[line].first; g < last; ++g) {
            info.glyphs[g].position.x += shift;
        }
    }
    return info;
}

}  // namespace engine::ui
