#include "engine/ui/text_wrap.hpp"

#include <algorithm>
#include <cmath>

namespace engine::ui {

namespace {

// px a line may pass its width by before it breaks: layout measures and places with widths
// that differ only by float rounding.
constexpr float fit_slack = 0.01f;

struct Line {
    size_t first_word = 0;
    size_t end_word = 0;
    float origin = 0.0f;  // pen x of the unbroken line where this line starts
    float width = 0.0f;
};

// Greedy breaking: each word goes on the current line unless it would pass `max_width`.
std::vector<Line> break_lines(const ShapedText& text, float max_width) {
    std::vector<Line> lines;
    for (size_t i = 0; i < text.words.size(); ++i) {
        const ShapedText::Word& word = text.words[i];
        const bool overflows = !lines.empty() && word.end - lines.back().origin > max_width + fit_slack;
        if (lines.empty() || word.opens_line || overflows) {
            lines.push_back({i, i, word.opens_line ? 0.0f : word.start, 0.0f});
        }
        Line& line = lines.back();
        line.end_word = i + 1;
        line.width = word.end - line.origin;
    }
    return lines;
}

float widest(const std::vector<Line>& lines) {
    float width = 0.0f;
    for (const Line& line : lines) {
        width = std::max(width, line.width);
    }
    return width;
}

}  // namespace

glm::vec2 wrapped_size(const ShapedText& text, float max_width) {
    const std::vector<Line> lines = break_lines(text, max_width);
    return {widest(lines), text.line_height * static_cast<float>(lines.size())};
}

TextLayoutInfo wrap_text(const ShapedText& text, float max_width) {
    const std::vector<Line> lines = break_lines(text, max_width);
    TextLayoutInfo info;
    info.size = {widest(lines), text.line_height * static_cast<float>(lines.size())};
    info.atlas_page_size = text.atlas_page_size;
    info.wrap_width = max_width;
    info.glyphs.reserve(text.glyphs.size());
    const float share = text.justify == Justify::Center ? 0.5f : text.justify == Justify::Right ? 1.0f : 0.0f;
    for (size_t row = 0; row < lines.size(); ++row) {
        const Line& line = lines[row];
        const glm::vec2 shift{std::round((info.size.x - line.width) * share) - line.origin,
                              text.line_height * static_cast<float>(row)};
        const uint32_t first = text.words[line.first_word].first_glyph;
        const uint32_t end = text.words[line.end_word - 1].end_glyph;
        for (uint32_t g = first; g < end; ++g) {
            PositionedGlyph glyph = text.glyphs[g];
            glyph.position += shift;
            info.glyphs.push_back(glyph);
        }
    }
    return info;
}

}  // namespace engine::ui
