/*
 * Places glyph bitmaps in square image pages with stb_rect_pack and copies their coverage into the
 * alpha channel. `add` tries the open pages in order through `pack`, starts a blank page when none
 * has room, then writes the texels and raises that page's revision. The pixels live in the
 * caller's image assets, while a page here keeps the handle and the packing state, so calls on one
 * atlas must pass the same `images`.
 */
#include "engine/ui/glyph_atlas.hpp"

#include <cstring>

#include <stb_rect_pack.h>

namespace engine::ui {

namespace {

constexpr uint32_t glyph_gap = 1;  // px of empty texels around each glyph, so filtering never bleeds

asset::Image blank_page(uint32_t size) {
    asset::Image image;
    image.width = size;
    image.height = size;
    image.format = asset::ImageFormat::Rgba8;
    image.srgb = false;  // coverage, not colour
    // Transparent white: filtering at a glyph's edge then fades alpha without darkening colour.
    image.bytes.resize(size_t{size} * size * 4);
    for (size_t i = 0; i < image.bytes.size(); i += 4) {
        image.bytes[i] = image.bytes[i + 1] = image.bytes[i + 2] = 255;
        image.bytes[i + 3] = 0;
    }
    asset::SamplerDescriptor sampler;
    sampler.label = "glyph atlas";
    sampler.mag_filter = asset::FilterMode::Linear;
    sampler.min_filter = asset::FilterMode::Linear;
    image.sampler = sampler;
    return image;
}

}  // namespace

// stbrp_context points into `nodes` and into itself, so a Page must not move once set up; holding
// pages by unique_ptr keeps them in place when `pages_` grows.
struct GlyphAtlas::Page {
    asset::Handle<asset::Image> image;
    stbrp_context context{};
    std::vector<stbrp_node> nodes;
    uint64_t revision = 0;
};

GlyphAtlas::GlyphAtlas(uint32_t page_size) : page_size_(page_size) {}
GlyphAtlas::~GlyphAtlas() = default;
GlyphAtlas::GlyphAtlas(GlyphAtlas&&) noexcept = default;
GlyphAtlas& GlyphAtlas::operator=(GlyphAtlas&&) noexcept = default;

const asset::Handle<asset::Image>& GlyphAtlas::page(uint32_t index) const { return pages_.at(index)->image; }

uint64_t GlyphAtlas::page_revision(uint32_t index) const { return pages_.at(index)->revision; }

size_t GlyphAtlas::page_count() const { return pages_.size(); }

std::optional<glm::uvec2> GlyphAtlas::pack(Page& page, uint32_t width, uint32_t height) {
    stbrp_rect rect{};
    // The gap is reserved on the left and top of the glyph. A first 10x12 glyph takes an 11x13
    // rectangle at (0, 0) and lands at (1, 1); a neighbour whose rectangle starts at x = 11 has
    // its pixels from 12, leaving column 11 empty.
    rect.w = static_cast<stbrp_coord>(width + glyph_gap);
    rect.h = static_cast<stbrp_coord>(height + glyph_gap);
    if (stbrp_pack_rects(&page.context, &rect, 1) == 0 || !rect.was_packed) {
        return std::nullopt;
    }
    return glm::uvec2(rect.x + glyph_gap, rect.y + glyph_gap);
}

std::optional<GlyphAtlas::Entry> GlyphAtlas::add(uint32_t width, uint32_t height, std::span<const uint8_t> coverage,
                                                 uint32_t pitch, asset::Assets<asset::Image>& images) {
    // The last row needs `width` bytes rather than a full `pitch`: 3 rows of 5 bytes at pitch 8
    // need 2 * 8 + 5 = 21.
    if (width + glyph_gap * 2 > page_size_ || height + glyph_gap * 2 > page_size_ ||
        coverage.size() < size_t{pitch} * (height > 0 ? height - 1 : 0) + width) {
        return std::nullopt;
    }
    std::optional<glm::uvec2> origin;
    uint32_t index = 0;
    // `index` is raised once more after a page accepts the glyph, so it ends one past that page;
    // the new-page branch leaves it the same way, hence `index - 1` below.
    for (; index < pages_.size() && !origin; ++index) {
        origin = pack(*pages_[index], width, height);
    }
    if (!origin) {
        auto page = std::make_unique<Page>();
        page->image = images.add(blank_page(page_size_));
        // The packing area leaves a gap on the far edges too.
        const int area = static_cast<int>(page_size_ - glyph_gap);
        page->nodes.resize(static_cast<size_t>(area));
        stbrp_init_target(&page->context, area, area, page->nodes.data(), area);
        pages_.push_back(std::move(page));
        index = static_cast<uint32_t>(pages_.size());
        origin = pack(*pages_.back(), width, height);
        if (!origin) {
            return std::nullopt;
        }
    }
    const uint32_t page_index = index - 1;
    asset::Image* image = images.get_mut(pages_[page_index]->image);
    if (image == nullptr) {
        return std::nullopt;
    }
    for (uint32_t row = 0; row < height; ++row) {
        uint8_t* out = image->bytes.data() + (size_t{origin->y + row} * page_size_ + origin->x) * 4;
        const uint8_t* in = coverage.data() + size_t{row} * pitch;
        for (uint32_t x = 0; x < width; ++x) {
            out[x * 4 + 0] = 255;
            out[x * 4 + 1] = 255;
            out[x * 4 + 2] = 255;
            out[x * 4 + 3] = in[x];
        }
    }
    ++pages_[page_index]->revision;
    return Entry{page_index, *origin, {width, height}};
}

}  // namespace engine::ui
