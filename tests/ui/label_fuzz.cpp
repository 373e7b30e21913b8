// libFuzzer target for label layout: any bytes are read as a screen's node list, whose labels are
// measured and laid out in a small built-in font inside their widget's box, and as a fonts file,
// whose fonts lay out a few fixed labels. Whatever the sizes, spacings, limits and texts, a layout
// ends (the run's time limit catches one that does not) and gives at most one quad per glyph and
// copy: shadow or outline copies and the glyph or its four gradient bands.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "src/ui/label_layout.hpp"
#include "src/ui/layout_file.hpp"
#include "src/ui/screen_files.hpp"
#include "tests/ui/label_font.hpp"

namespace {

using namespace brickfire::ngui;

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void lay_out(const LabelDef& label, const FontDef& font, std::string_view text, glm::vec2 box) {
    (void)measure_label(label, &font, text);
    LabelBox where;
    where.pixels = box;
    const std::vector<GlyphQuad> quads = layout_label(label, font, text, where);
    // Every quad belongs to a drawn character, and no character is drawn more than 12 times.
    require(quads.size() <= parse_bbcode(text, glm::vec4(1.0f)).size() * 12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static const FontDef font = label_test_font();
    if (auto nodes = read_screen_layout(text)) {
        for (const NodeDef& node : *nodes) {
            if (node.label && node.widget) {
                lay_out(*node.label, font, node.label->text, {node.widget->w, node.widget->h});
            }
        }
    }
    if (auto fonts = read_fonts_file(text)) {
        for (const auto& [name, read] : fonts->fonts) {
            LabelDef label;
            label.size = 16.0f;
            for (const int32_t overflow : {0, 2}) {
                label.overflow = overflow;
                lay_out(label, read, "[ff0000]AB[-] CD\nEF gh", {40.0f, 24.0f});
            }
        }
    }
    return 0;
}
