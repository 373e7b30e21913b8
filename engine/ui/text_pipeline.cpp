/*
 * Turns strings into glyph quads and caches the costly steps on the way. shape() checks the size,
 * gets a FreeType face and its HarfBuzz font from Impl::face(), then passes the text line by line
 * to Impl::shape_line(), which asks Impl::glyph() for each bitmap's place in the atlas. Both
 * caches are keyed by the caller's font id, so one id must keep meaning one font. All lines share
 * one HarfBuzz buffer, so calls must not overlap.
 */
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
    // Entries are only ever added, and unordered_map does not move its elements, so references
    // returned by glyph() survive later insertions.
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
        // The HarfBuzz font holds its own reference to the face, so both are released, and before
        // FT_Done_FreeType, which destroys faces still open.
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
        // Sizes reach at most 2048 and so fit the 16 bits freed by the shift: font 3 at 20 px
        // gives 3 * 65536 + 20 = 196628.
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
            // The face is not in the map yet, so ~Impl would never close it.
            FT_Done_Face(sized.face);
            return Error{"the font has no size " + std::to_string(size_px)};
        }
        // This must follow FT_Set_Pixel_Sizes, because HarfBuzz takes its scale from the face's
        // current size.
        sized.shaper = hb_ft_font_create_referenced(sized.face);
        return &faces.emplace(key, sized).first->second;
    }

    // Returns the cached glyph, rasterising it on first request. One that fails to load or has no
    // pixels is cached too, without an entry, so it is not tried again and leaves only its advance
    // as a gap.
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
            // The face has a single glyph slot, which the next FT_Load_Glyph overwrites, so bitmap
            // and bearing are taken now. Rows may be padded, hence the pitch beside the width.
            const FT_Bitmap& bitmap = slot->bitmap;
            const uint32_t pitch = static_cast<uint32_t>(std::abs(bitmap.pitch));
            cached.entry =
                atlas.add(bitmap.width, bitmap.rows,
                          std::span<const uint8_t>(bitmap.buffer, size_t{pitch} * bitmap.rows), pitch, images);
            cached.bearing = {static_cast<float>(slot->bitmap_left), static_cast<float>(slot->bitmap_top)};
        }
        return glyphs.emplace(key, cached).first->second;
    }

    // Shapes one line (no line feed in it) and appends its glyphs and words to `out`; a new word
    // starts at the first ink after spaces, so breaking never splits a word.
    void shape_line(const SizedFace& sized, asset::AssetId font_id, uint32_t size_px, std::string_view line,
                    float ascender, asset::Assets<asset::Image>& images, ShapedText& out) {
        // Resetting also clears direction and script, so they are guessed afresh from each line's
        // text.
        hb_buffer_reset(buffer);
        hb_buffer_add_utf8(buffer, line.data(), static_cast<int>(line.size()), 0, static_cast<int>(line.size()));
        hb_buffer_guess_segment_properties(buffer);
        hb_shape(sized.shaper, buffer, nullptr, 0);
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        // With 10 px letters and a 5 px space, "ab cd" gives words from 0 to 20 and from 25 to 45,
        // with two glyphs each, as the space has no quad. An empty line still yields one word of
        // zero width, which keeps its row when wrapped.
        ShapedText::Word word{static_cast<uint32_t>(out.glyphs.size()), 0, 0.0f, 0.0f, true};
        bool inked = false;  // the current word has ink (not only leading spaces)
        bool after_space = false;
        float pen = 0.0f;
        for (unsigned i = 0; i < count; ++i) {
            // Clusters are byte offsets into the UTF-8 line, so they index it directly.
            const size_t at = infos[i].cluster;
            const bool space = at < line.size() && (line[at] == ' ' || line[at] == '\t');
            if (!space && after_space && inked) {
                word.end_glyph = static_cast<uint32_t>(out.glyphs.size());
                out.words.push_back(word);
                word = {word.end_glyph, 0, pen, pen, false};
            }
            after_space = space;
            inked = inked || !space;
            const CachedGlyph& cached = glyph(sized, font_id, size_px, infos[i].codepoint, images);
            if (cached.entry) {
                // HarfBuzz positions are in 1/64 px. Its y offset and the bearing count upwards
                // while y here grows downwards, hence the subtraction: ascender 18 and bearing 14
                // put the quad's top at 4.
                const glm::vec2 origin{pen + static_cast<float>(positions[i].x_offset) / 64.0f + cached.bearing.x,
                                       ascender - static_cast<float>(positions[i].y_offset) / 64.0f - cached.bearing.y};
                out.glyphs.push_back({origin, glm::vec2(cached.entry->size), atlas.page(cached.entry->page).as_weak(),
                                      cached.entry->origin});
            }
            pen += static_cast<float>(positions[i].x_advance) / 64.0f;
            // Spaces move the pen but not the word's end, so a line broken after this word is
            // measured without them.
            if (!space) {
                word.end = pen;
            }
        }
        word.end = pen;  // a line keeps its trailing spaces when nothing breaks it
        word.end_glyph = static_cast<uint32_t>(out.glyphs.size());
        out.words.push_back(word);
    }
};

TextPipeline::TextPipeline() : impl_(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it. A moved-from pipeline
// has no Impl and may only be destroyed or assigned to.
TextPipeline::~TextPipeline() = default;
TextPipeline::TextPipeline(TextPipeline&&) noexcept = default;
TextPipeline& TextPipeline::operator=(TextPipeline&&) noexcept = default;

const GlyphAtlas& TextPipeline::atlas() const { return impl_->atlas; }

// The flag is set before reading, so a failure is not retried. The pointer leads into Impl and
// stays valid when the pipeline is moved.
const Font* TextPipeline::default_font() {
    if (!impl_->default_font_tried) {
        impl_->default_font_tried = true;
        Result<std::string> bytes = read_file(std::string(default_font_path));
        Result<Font> font = bytes ? font_from_bytes(std::move(bytes).value()) : Result<Font>(Error{bytes.error()});
        if (font) {
            impl_->default_font = std::move(font).value();
        } else {
            log::get("engine::ui")
                ->warn("default font {}: {}; text without a font is not drawn", default_font_path, font.error());
        }
    }
    return impl_->default_font ? &*impl_->default_font : nullptr;
}

Result<ShapedText> TextPipeline::shape(const Font& font, asset::AssetId font_id, std::string_view text, float size_px,
                                       Justify justify, asset::Assets<asset::Image>& images) {
    // The negated range also refuses NaN, for which both comparisons are false.
    if (!(size_px >= 1.0f && size_px <= max_size_px)) {
        return Error{"font size " + std::to_string(size_px) + " px is outside 1.." + std::to_string(max_size_px)};
    }
    // Faces and glyphs exist at whole pixel sizes only: 19.6 is shaped at 20.
    const auto size = static_cast<uint32_t>(std::lround(size_px));
    Result<SizedFace*> sized = impl_->face(font, font_id, size);
    if (!sized) {
        return Error{sized.error()};
    }
    const FT_Size_Metrics& metrics = (*sized)->face->size->metrics;
    ShapedText shaped;
    shaped.line_height = static_cast<float>(metrics.height) / 64.0f;
    shaped.justify = justify;
    shaped.atlas_page_size = impl_->atlas.page_size();
    const float ascender = static_cast<float>(metrics.ascender) / 64.0f;
    // The second condition gives a final line feed its empty last line: for "a\n" the loop shapes
    // "a", goes on at 2, which is the text's size, shapes an empty line and stops at 3. Empty text
    // gets no line.
    for (size_t line_start = 0; line_start < text.size() || (line_start == text.size() && !text.empty());) {
        const size_t end = std::min(text.find('\n', line_start), text.size());
        impl_->shape_line(**sized, font_id, size, text.substr(line_start, end - line_start), ascender, images, shaped);
        line_start = end + 1;
    }
    return shaped;
}

Result<TextLayoutInfo> TextPipeline::layout(const Font& font, asset::AssetId font_id, std::string_view text,
                                            float size_px, Justify justify, asset::Assets<asset::Image>& images) {
    Result<ShapedText> shaped = shape(font, font_id, text, size_px, justify, images);
    if (!shaped) {
        return Error{shaped.error()};
    }
    return wrap_text(*shaped, unbounded_width);
}

}  // namespace engine::ui
