#pragma once
// Glyph bitmaps packed into square RGBA8 pages (white, coverage in alpha, so text draws like any
// tinted image). Each page is an Image asset; adding a glyph marks its page modified.
#include <cstdint>
#include <glm/vec2.hpp>
#include <memory>
#include <optional>
#include <span>
#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it
#include <vector>
#include "engine/asset/assets.hpp"
#include "engine/asset/image.hpp"

namespace engine::ui {

class GlyphAtlas {
public:
    // Where a bitmap was put: its page and its pixel rectangle there.
    struct Entry {
        uint32_t page = 0;
        glm::uvec2 origin{0};
        glm::uvec2 size{0};
    };

    explicit GlyphAtlas(uint32_t page_size = 1024);
    ~GlyphAtlas();
    GlyphAtlas(GlyphAtlas&&) noexcept;
    GlyphAtlas& operator=(GlyphAtlas&&) noexcept;

    // Copies a coverage bitmap (`height` rows of `width` bytes, `pitch` bytes apart) into the
    // first page with room, opening a new page when none has. None when it cannot fit a page.
    std::optional<Entry> add(uint32_t width, uint32_t height, std::span<const uint8_t> coverage, uint32_t pitch,
                             asset::Assets<asset::Image>& images);
    const asset::Handle<asset::Image>& page(uint32_t index) const;
    // How many glyphs went into page `index`: a GPU copy made at another count is out of date.
    uint64_t page_revision(uint32_t index) const;
    size_t page_count() const;
    uint32_t page_size() const { return page_size_; }

private:
    struct Page;
    std::optional<glm::uvec2> pack(Page& page, uint32_t width, uint32_t height);
    uint32_t page_size_;
    std::vector<std::unique_ptr<Page>> pages_;
};

}  // namespace engine::ui
