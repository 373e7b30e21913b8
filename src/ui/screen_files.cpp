/*
 * Turns the JSON texts of atlases, fonts, filters and strings into typed tables, and decides when
 * a sliced sprite is drawn without its centre. Each read function passes its text to json::read
 * with the type it wants. The describe functions name the record fields, while glyph and font
 * tables have decoders of their own because their keys are data, not field names. Both decoders
 * empty their output first, so no entry from earlier use survives.
 */
#include "src/ui/screen_files.hpp"

#include <algorithm>
#include <numeric>

#include "src/core/decimal.hpp"

namespace brickfire::json {

namespace {

// The code point a glyph key stands for, when the key is written as a lookup writes it: decimal
// digits without sign or leading zero.
std::optional<uint32_t> canonical_code_point(std::string_view key) {
    // The empty test comes first because front() needs a character. Refusing "065" keeps it from
    // landing on the entry of "65", while a lone "0" passes as code point 0.
    if (key.empty() || key.front() == '+' || (key.front() == '0' && key.size() > 1)) {
        return std::nullopt;
    }
    return parse_decimal<uint32_t>(key);
}

}  // namespace

template <>
void decode<ngui::GlyphTable>(const Value& value, ngui::GlyphTable& out) {
    if (value.kind != Kind::Object) {
        fail_type("a glyph table", value);
    }
    out.by_code_point.clear();
    for (const Member& member : value.members) {
        ngui::Glyph glyph{};
        decode(member.value, glyph);
        if (const std::optional<uint32_t> code_point = canonical_code_point(member.key)) {
            out.by_code_point.insert_or_assign(*code_point, glyph);
        }
    }
}

template <>
Value encode<ngui::GlyphTable>(const ngui::GlyphTable& value) {
    Value object = Value::object();
    // Members come out in the unordered map's own order, so equal tables need not encode to the
    // same sequence.
    for (const auto& [code_point, glyph] : value.by_code_point) {
        object.members.push_back(Member{std::to_string(code_point), {}, encode(glyph)});
    }
    return object;
}

template <>
void decode<ngui::FontFile>(const Value& value, ngui::FontFile& out) {
    if (value.kind != Kind::Object) {
        fail_type("a font table", value);
    }
    out.fonts.clear();
    for (const Member& member : value.members) {
        ngui::FontDef font = read_record<ngui::FontDef>(member.value);
        const auto same_name = [&](const auto& entry) { return entry.first == member.key; };
        // The vector holds file order, so a repeated name is found by a linear scan: the names A,
        // B, A leave A first with its second definition, then B.
        if (auto earlier = std::find_if(out.fonts.begin(), out.fonts.end(), same_name); earlier != out.fonts.end()) {
            earlier->second = std::move(font);
        } else {
            out.fonts.emplace_back(member.key, std::move(font));
        }
    }
}

}  // namespace brickfire::json

namespace brickfire::ngui {

void describe(json::Fields<AtlasDef>& f) {
    f.name = "AtlasDef";
    f.field("png", &AtlasDef::png, json::required);
    f.field("sprites", &AtlasDef::sprites, json::required);
}

void describe(json::Fields<FontDef>& f) {
    f.name = "FontDef";
    f.field("png", &FontDef::png, json::required);
    f.field("size", &FontDef::size, json::required);
    f.field("page", &FontDef::page, json::optional);
    f.field("glyphs", &FontDef::glyphs, json::required);
}

engine::Result<std::map<std::string, AtlasDef>> read_atlases_file(std::string_view text) {
    return json::read<std::map<std::string, AtlasDef>>(text);
}

engine::Result<FontFile> read_fonts_file(std::string_view text) { return json::read<FontFile>(text); }

engine::Result<std::unordered_map<std::string, int32_t>> read_filters_file(std::string_view text) {
    return json::read<std::unordered_map<std::string, int32_t>>(text);
}

engine::Result<std::unordered_map<std::string, std::string>> read_strings_file(std::string_view text) {
    return json::read<std::unordered_map<std::string, std::string>>(text);
}

bool nine_slice_borders_only(const SpriteDef& sprite, const std::vector<float>& record) {
    constexpr size_t borders_end = 8;  // numbers 5 to 8 are the borders
    constexpr size_t flag = 12;        // the thirteenth number
    // The length test also protects the sum below, which reads up to the eighth number.
    if ((sprite.type != 1 && sprite.type != 4) || record.size() < borders_end) {
        return false;
    }
    // The sum decides, not the single borders: 6, 0, 0, 0 counts as having borders.
    if (std::accumulate(record.begin() + 4, record.begin() + borders_end, 0.0f) <= 0.0f) {
        return false;
    }
    // With twelve numbers or fewer the choice rests on `fill_center` alone.
    return !sprite.fill_center || (record.size() > flag && record[flag] > 0.5f);
}

}  // namespace brickfire::ngui
