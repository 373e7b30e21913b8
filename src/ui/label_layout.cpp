/*
 * Turns marked-up text into positioned glyph rectangles. Both measure_label and layout_label send
 * the text through parse_bbcode and then build_lines; layout_label may also shrink and rewrap the
 * lines through fitting_size before it emits quads. Pens and line widths stay in font units: one
 * factor (label size over font size) turns them into label units, and the box's pixel_scale turns
 * those into pixels. The lines hold pointers to glyphs inside the FontDef, so the font must stay
 * alive and unchanged while lines exist; the finished quads hold no such pointers.
 */
#include "src/ui/label_layout.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>

#include "engine/base/utf8.hpp"

namespace brickfire::ngui {

namespace {

constexpr uint32_t line_feed = 10;
constexpr uint32_t space = 32;
constexpr float max_unbounded_size = 4096.0f;

// The first character of non-empty `text` and the bytes it takes; an ill-formed sequence gives
// one replacement character.
std::pair<uint32_t, size_t> next_code(std::string_view text) {
    // The cast matters where char is signed: a byte of 0x80 or more would be negative there and
    // pass as ASCII.
    if (static_cast<unsigned char>(text.front()) < 0x80) {  // the common case, one byte
        return {uint32_t(static_cast<unsigned char>(text.front())), 1};
    }
    // parse_bbcode drops exactly this many bytes, so its loop relies on a length of at least 1.
    const engine::Utf8Sequence sequence = engine::decode_utf8(text);
    return {uint32_t(sequence.code), sequence.length};
}

// The value 0..15 of a hex digit, or -1, which parse_bbcode uses as its test for a colour tag. A
// negative char widened to uint32_t becomes a huge number and also ends at -1.
int hex_value(uint32_t c) {
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

bool is_style_tag(std::string_view tag) {
    // Leading slashes are skipped, so "/b" is looked up as "b". For an empty tag or one of slashes
    // alone the search gives npos; the min turns that into the tag's size, as substr would throw
    // on npos, and the empty name matches no style.
    const std::string_view name = tag.substr(std::min(tag.find_first_not_of('/'), tag.size()));
    static constexpr std::string_view styles[] = {"b", "i", "u", "s", "c", "sub", "sup", "url"};
    return std::find(std::begin(styles), std::end(styles), name) != std::end(styles) ||
           (name.size() >= 4 && name.starts_with("url"));
}

// Halves go away from zero whatever the rounding mode: 2.5 gives 3 and -2.5 gives -3.
float round_away(float value) { return std::round(value); }

// Expects a whole number. Without fabs, fmod of -3 would be -1 and a negative odd value would
// count as even.
bool odd(float whole) { return std::fmod(std::fabs(whole), 2.0f) == 1.0f; }

// Distance between line tops in font units. The spacing is given in label units and is converted
// by font size over label size: font 32, label 16 and spacing 4 give 32 + 4 * 32 / 16 = 40. The
// lower bound of 1 keeps a zero label size from dividing by zero.
float line_height(const LabelDef& label, const FontDef& font) {
    return font.size + label.spacing[1] * font.size / std::max(label.size, 1.0f);
}

float widest(const std::vector<TextLine>& lines) {
    float width = 0.0f;
    for (const TextLine& line : lines) width = std::max(width, line.width);
    return width;
}

// Each line wraps on its own, so line feeds of the text survive. wrap_line returns at least one
// part, hence the result never has fewer lines than the input; fitting_size depends on that for
// its upper bound.
std::vector<TextLine> wrap_all(const std::vector<TextLine>& lines, float width) {
    std::vector<TextLine> wrapped;
    for (const TextLine& line : lines) {
        std::vector<TextLine> parts = wrap_line(line, width);
        wrapped.insert(wrapped.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
    }
    return wrapped;
}

// The wrapped lines at whole font size `t`, when they fit the box.
std::optional<std::vector<TextLine>> wrapped_to_fit(const LabelDef& label, const FontDef& font,
                                                    const std::vector<TextLine>& lines, glm::vec2 box, float t) {
    const float fs = font.size;
    const float syf = line_height(label, font) - fs;
    const float hf = t / fs;
    // The box width goes to wrap_line in font units: font 32 at size 16 makes hf 0.5, so a box 100
    // wide allows 200 units.
    std::vector<TextLine> wrapped = wrap_all(lines, box.x / hf);
    const float count = float(wrapped.size());
    // The width is tested again after wrapping because wrap_line leaves a word without a preceding
    // space whole, however wide. The height counts one gap fewer than lines, and 0.01 absorbs
    // float error.
    const bool fits = widest(wrapped) * hf <= box.x + 0.01f &&
                      hf * (count * fs + (count - 1.0f) * syf) <= box.y + 0.01f &&
                      (label.max_lines < 1 || count <= float(label.max_lines));
    return fits ? std::optional(std::move(wrapped)) : std::nullopt;
}

// The largest whole font size from round(size) down to 1 at which the lines, wrapped, fit the
// box; none when no size does. Sizes above what the box's height can hold are skipped: wrapping
// never makes fewer lines, so they cannot fit either. The first sizes below that are tried one by
// one; a range longer than that (a huge size in a huge box) is bisected: a smaller size wraps to
// no more lines, each no wider measured in the box, so below a size that fits every size fits.
std::optional<std::pair<std::vector<TextLine>, float>> fitting_size(const LabelDef& label, const FontDef& font,
                                                                    const std::vector<TextLine>& lines, glm::vec2 box) {
    constexpr int64_t sizes_one_by_one = 64;
    const float fs = font.size;
    const float syf = line_height(label, font) - fs;
    const float n = float(lines.size());
    float start = round_away(label.size);
    const float least_height = n * fs + (n - 1.0f) * syf;
    if (fs + syf > 0.0f) {
        // Solves the height test of wrapped_to_fit for t. With font size 32, no spacing, two lines
        // and a box 30 high, 30.01 * 32 / 64 is 15.005, so the search starts at 16, one above the
        // bound as a margin for rounding; 16 fails and 15 fits. The divisor equals fs + (n - 1) *
        // (fs + syf), which this branch keeps positive.
        start = std::min(start, std::floor((box.y + 0.01f) * fs / least_height) + 1.0f);
    } else {
        start = std::min(start, max_unbounded_size);  // lines that overlap upwards: no height bound
    }
    // Written as a negation so that a NaN size is refused as well.
    if (!(start >= 1.0f)) {
        return std::nullopt;
    }
    const auto attempt = [&](int64_t t) -> std::optional<std::pair<std::vector<TextLine>, float>> {
        if (auto wrapped = wrapped_to_fit(label, font, lines, box, float(t))) {
            return std::pair{std::move(*wrapped), float(t) / fs};
        }
        return std::nullopt;
    };
    // The cap keeps the cast defined for an infinite or enormous size.
    const auto top = int64_t(std::min(start, float(INT32_MAX)));
    for (int64_t t = top; t >= 1 && t > top - sizes_one_by_one; --t) {
        if (auto fit = attempt(t)) {
            return fit;
        }
    }
    int64_t low = 1;
    int64_t high = top - sizes_one_by_one;
    // With 64 sizes or fewer the loop above has already tried them all; top 40 makes high -24.
    // Otherwise size 1 must fit, or the bisection has no fitting size to start from.
    if (high < 1 || !attempt(low)) {
        return std::nullopt;
    }
    // Here low fits and sizes above high do not. The middle rounds up so that the range shrinks:
    // low 4 and high 5 try 5, where rounding down would try 4 forever.
    while (low < high) {
        const int64_t middle = low + (high - low + 1) / 2;
        if (attempt(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // The bisection kept only the size, so the lines are wrapped once more for it.
    return attempt(low);
}

// The offsets of a label's shadow or outline copies.
struct EffectOffsets {
    std::array<glm::vec2, 8> offsets{};
    size_t count = 0;
};

// Offsets are in label units with y downwards, so a positive distance moves a copy right and down.
// Effect 3 puts eight copies on an ellipse: distance (2, 2) gives about (1.41, 1.41) at i = 1.
// Other effect values leave count at 0, and entries from count on are not to be read.
EffectOffsets effect_offsets(const LabelDef& label) {
    EffectOffsets effect;
    const float dx = label.effect_dist[0];
    const float dy = label.effect_dist[1];
    if (label.effect == 1) {
        effect.offsets[0] = {dx, dy};
        effect.count = 1;
    } else if (label.effect == 2) {
        effect.offsets = {glm::vec2{dx, dy}, {-dx, dy}, {dx, -dy}, {-dx, -dy}};
        effect.count = 4;
    } else if (label.effect == 3) {
        for (size_t i = 0; i < 8; ++i) {
            const float angle = float(i) * std::numbers::pi_v<float> / 4.0f;
            effect.offsets[i] = {dx * std::cos(angle), dy * std::sin(angle)};
        }
        effect.count = 8;
    }
    return effect;
}

}  // namespace

// Tags are read from the bytes: every character a tag can hold is one byte, and no multi-byte
// sequence holds the byte of "]".
std::vector<ColoredChar> parse_bbcode(std::string_view text, const glm::vec4& base) {
    // The base colour sits at the bottom and is never popped, so back() is valid throughout; a
    // surplus "[-]" is swallowed without effect.
    std::vector<glm::vec4> stack{base};
    std::vector<ColoredChar> out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (text.front() == '[') {
            const size_t close = text.find(']', 1);
            if (close != std::string_view::npos) {
                const std::string_view tag = text.substr(1, close - 1);
                if (tag == "-") {
                    if (stack.size() > 1) stack.pop_back();
                    text.remove_prefix(close + 1);
                    continue;
                }
                if (tag.size() == 6 &&
                    std::all_of(tag.begin(), tag.end(), [](char c) { return hex_value(uint32_t(c)) >= 0; })) {
                    // Alpha stays 1 and the three digit pairs fill red, green and blue: "ff8000"
                    // gives 1, 128 / 255 (about 0.502) and 0.
                    glm::vec4 colour{1.0f};
                    for (size_t c = 0; c < 3; ++c) {
                        colour[int(c)] =
                            float(hex_value(uint32_t(tag[c * 2])) * 16 + hex_value(uint32_t(tag[c * 2 + 1]))) / 255.0f;
                    }
                    stack.push_back(colour);
                    text.remove_prefix(close + 1);
                    continue;
                }
                if (is_style_tag(tag)) {
                    text.remove_prefix(close + 1);
                    continue;
                }
            }
        }
        // Reached also by a "[" that opens no known tag. Only that one character is taken and the
        // rest is scanned again, so "[[b]" yields a single "[" and the inner tag still vanishes.
        const auto [code, length] = next_code(text);
        out.push_back(ColoredChar{code, stack.back()});
        text.remove_prefix(length);
    }
    return out;
}

// Callers divide by these values. A NaN fails the comparisons, and isfinite refuses an infinite
// size.
bool font_usable(const FontDef& font) {
    const Vec2 page = font.page_size();
    return font.size > 0.0f && std::isfinite(font.size) && page[0] > 0.0f && page[1] > 0.0f;
}

const Glyph* find_glyph(const FontDef& font, uint32_t code) {
    if (const auto found = font.glyphs.by_code_point.find(code); found != font.glyphs.by_code_point.end()) {
        return &found->second;
    }
    // Lower- and upper-case ASCII letters lie 32 apart ("a" 97, "A" 65). The null result below
    // makes build_lines drop the character.
    if (code >= 'a' && code <= 'z') {
        if (const auto upper = font.glyphs.by_code_point.find(code - 32); upper != font.glyphs.by_code_point.end()) {
            return &upper->second;
        }
    }
    return nullptr;
}

// Starts with one line, so the result is never empty, and a trailing line feed adds an empty last
// line. Glyph element 6 is the pen advance. The width includes the spacing after the last glyph:
// two glyphs advancing 10 with spacing 2 sit at 0 and 12 and give width 24.
std::vector<TextLine> build_lines(const std::vector<ColoredChar>& text, const FontDef& font, float spacing_x) {
    std::vector<TextLine> lines(1);
    lines.back().glyphs.reserve(text.size());
    float pen = 0.0f;
    for (size_t i = 0; i < text.size(); ++i) {
        const ColoredChar& ch = text[i];
        if (ch.code == line_feed) {
            lines.emplace_back().glyphs.reserve(text.size() - i - 1);
            pen = 0.0f;
            continue;
        }
        const Glyph* glyph = find_glyph(font, ch.code);
        if (glyph == nullptr) {
            continue;
        }
        lines.back().glyphs.push_back(PlacedGlyph{ch, glyph, pen});
        pen += (*glyph)[6] + spacing_x;
        lines.back().width = pen;
    }
    return lines;
}

// Greedy wrap: when a glyph ends past the width, the segment is cut at its last space, that space
// is dropped and the walk restarts behind it. With glyphs 10 wide and no spacing, "ab cd" in width
// 40 overflows at "d" (40 + 10), giving "ab" and "cd", each 20 wide with pens from 0. A space
// breaks only if the font has a glyph for it, since build_lines drops the others.
std::vector<TextLine> wrap_line(const TextLine& line, float width) {
    std::vector<TextLine> lines;
    const std::vector<PlacedGlyph>& glyphs = line.glyphs;
    size_t start = 0;
    const auto cut = [&](size_t from, size_t to, float line_width) {
        TextLine part;
        for (size_t k = from; k < to; ++k) {
            PlacedGlyph placed = glyphs[k];
            placed.pen_x -= glyphs[from].pen_x;
            part.glyphs.push_back(placed);
        }
        part.width = line_width;
        lines.push_back(std::move(part));
    };
    constexpr size_t no_space = SIZE_MAX;
    size_t last_space = no_space;  // the last space since the segment's start
    for (size_t i = start; i < glyphs.size(); ++i) {
        const PlacedGlyph& g = glyphs[i];
        // A space never causes a cut itself, so trailing spaces may run past the width.
        if (g.ch.code == space) {
            last_space = i;
            continue;
        }
        if (g.pen_x + (*g.glyph)[6] - glyphs[start].pen_x > width && last_space != no_space) {
            cut(start, last_space, glyphs[last_space].pen_x - glyphs[start].pen_x);
            start = last_space + 1;
            last_space = no_space;
            i = start - 1;  // the walk goes on from the new segment's start
        }
    }
    if (start < glyphs.size()) {
        const PlacedGlyph& last = glyphs.back();
        cut(start, glyphs.size(), last.pen_x + (*last.glyph)[6] - glyphs[start].pen_x);
    } else {
        // Only a line without glyphs gets here; it stays as one empty line so that blank lines
        // keep their height.
        lines.emplace_back();
    }
    return lines;
}

// Measures the lines unwrapped, so max_lines has no influence. Each side is rounded and then
// raised to an even number: a text 101.3 wide becomes 101 and then 102.
std::optional<glm::vec2> measure_label(const LabelDef& label, const FontDef* font, std::string_view text) {
    if (font == nullptr || !font_usable(*font)) {
        return std::nullopt;
    }
    const float fs = font->size;
    const float sxf = label.spacing[0] * fs / std::max(label.size, 1.0f);
    const std::vector<TextLine> lines = build_lines(parse_bbcode(text, glm::vec4(1.0f)), *font, sxf);
    const float scale = label.size / fs;
    float width = std::max(round_away(widest(lines) * scale), 2.0f);
    float height = std::max(round_away(float(lines.size()) * line_height(label, *font) * scale), 2.0f);
    if (odd(std::trunc(width))) width += 1.0f;
    if (odd(std::trunc(height))) height += 1.0f;
    return glm::vec2(width, height);
}

std::vector<GlyphQuad> layout_label(const LabelDef& label, const FontDef& font, std::string_view text,
                                    const LabelBox& box) {
    std::vector<GlyphQuad> quads;
    // The negated test also catches a NaN scale, and the division below needs a positive one.
    if (!font_usable(font) || !(box.pixel_scale > 0.0f)) {
        return quads;
    }
    const float fs = font.size;
    const float sxf = label.spacing[0] * fs / std::max(label.size, 1.0f);
    const float lh = line_height(label, font);
    const float ps = box.pixel_scale;
    const glm::vec2 bounds = box.pixels / ps;
    std::vector<TextLine> lines = build_lines(parse_bbcode(text, box.base), font, sxf);
    float s = label.size / fs;
    if (label.overflow == 0) {
        const float w = s * widest(lines);
        const float h = s * float(lines.size()) * lh;
        // Text without width is left alone, which also keeps the division by w below from meeting
        // zero.
        if (w > 0.0f && (bounds.x < w || bounds.y < h)) {
            std::optional<std::pair<std::vector<TextLine>, float>> fit;
            if (label.max_lines != 1 && round_away(label.size) >= 1.0f) {
                fit = fitting_size(label, font, lines, bounds);
            }
            if (fit) {
                lines = std::move(fit->first);
                s = fit->second;
            } else {
                // No wrapping was allowed or none fitted: the unwrapped lines shrink evenly. A
                // single line of 200 by 20 in a box of 100 by 40 takes min(2, 0.5, 1), so half
                // size.
                s *= std::min({bounds.y / h, bounds.x / w, 1.0f});
            }
        }
    }
    const float n = float(lines.size());
    const float a = label.align == 1 ? 0.0f : label.align == 2 ? 0.5f : label.align == 3 ? 1.0f : box.pivot.x;
    // The pivot counts from the bottom and y0 from the top, hence 1 - pivot.y: a block 20 high in
    // a box 50 high starts at 0 for a top pivot, 15 for a middle one and 30 for a bottom one.
    const float y0 = round_away((1.0f - box.pivot.y) * (bounds.y - n * lh * s));
    // What rounding the pivot's x position loses: pivot 0.5 in a width of 101 gives 50.5 - 51 =
    // -0.5, added to each line with glyphs.
    const float c = box.pivot.x * bounds.x - round_away(box.pivot.x * bounds.x);
    const Vec2 page = font.page_size();
    const EffectOffsets effect = effect_offsets(label);
    // box.base already carries the panels' alpha, but the effect colour comes straight from the
    // label and needs it multiplied in.
    const glm::vec4 effect_colour{label.effect_color[0], label.effect_color[1], label.effect_color[2],
                                  label.effect_color[3] * box.panel_alpha};
    size_t glyph_count = 0;
    for (const TextLine& line : lines) glyph_count += line.glyphs.size();
    quads.reserve(glyph_count * (effect.count + (label.gradient ? 4 : 1)));
    for (size_t j = 0; j < lines.size(); ++j) {
        const TextLine& line = lines[j];
        float xj = a * (bounds.x - line.width * s);
        if (a == 0.5f && bounds.x > line.width * s &&
            odd(round_away(bounds.x - line.width * s)) != odd(round_away(bounds.x))) {
            xj += 0.5f * s;
        }
        if (!line.glyphs.empty()) xj += c;
        for (const PlacedGlyph& placed : line.glyphs) {
            const Glyph& g = *placed.glyph;
            // Glyphs without area, such as a blank space, need no quad; the pens behind them
            // already include their advance.
            if (!(g[2] > 0.0f) || !(g[3] > 0.0f)) continue;
            const glm::vec2 at{(g[4] + placed.pen_x) * s + xj, (g[5] + float(j) * lh) * s + y0};
            const glm::vec2 size{g[2] * s, g[3] * s};
            const std::array<float, 4> whole{g[0] / page[0], g[1] / page[1], g[2] / page[0], g[3] / page[1]};
            // Copies go in before their glyph with z 0 and keep the effect colour, whatever colour
            // the markup set.
            for (size_t e = 0; e < effect.count; ++e) {
                quads.push_back(GlyphQuad{(at + effect.offsets[e]) * ps, size * ps, effect_colour, whole, 0});
            }
            if (!label.gradient) {
                quads.push_back(GlyphQuad{at * ps, size * ps, placed.ch.color, whole, 1});
                continue;
            }
            // The gradient is four flat bands from top to bottom, each coloured for its middle: a
            // channel going from 1 to 0 is multiplied by 0.875, 0.625, 0.375 and 0.125, alpha
            // included.
            for (int band = 0; band < 4; ++band) {
                const float t0 = float(band) * 0.25f;
                const float t1 = float(band + 1) * 0.25f;
                const float mid = (t0 + t1) / 2.0f;
                glm::vec4 colour = placed.ch.color;
                for (int k = 0; k < 4; ++k) {
                    colour[k] *= label.gradient_top[size_t(k)] +
                                 (label.gradient_bottom[size_t(k)] - label.gradient_top[size_t(k)]) * mid;
                }
                // The page rectangle and the quad are cut at the same fractions t0 and t1, so the
                // bands join into the whole glyph.
                const std::array<float, 4> part{g[0] / page[0], (g[1] + t0 * g[3]) / page[1], g[2] / page[0],
                                                (t1 - t0) * g[3] / page[1]};
                quads.push_back(GlyphQuad{{at.x * ps, (g[3] * t0 * s + at.y) * ps},
                                          {size.x * ps, ps * s * g[3] * (t1 - t0)},
                                          colour,
                                          part,
                                          1});
            }
        }
    }
    return quads;
}

}  // namespace brickfire::ngui
