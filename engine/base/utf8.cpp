/*
 * Decodes UTF-8 one sequence at a time, and builds both the validity check and the lossy
 * conversion on that decoder. Each decode reports how many bytes it took, at least one even for
 * bad input, so the loops always move forward.
 */
#include "engine/base/utf8.hpp"

namespace engine {

namespace {

// Length of the sequence starting with `lead` and the allowed range of its second byte; 0 for a
// byte that starts no sequence.
struct SequenceRule {
    size_t length;
    unsigned char second_low;
    unsigned char second_high;
};

// The narrowed second bytes reject overlong forms (after E0 and F0), surrogates (after ED) and
// codes past U+10FFFF (after F4). ED must be tested before the E1 to EF range that contains it.
SequenceRule rule_of(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

}  // namespace

Utf8Sequence decode_utf8(std::string_view bytes) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    const SequenceRule rule = rule_of(lead);
    if (rule.length == 0) {
        return {0xFFFD, 1, false};
    }
    // The shift leaves the lead's payload bits. For E2 82 AC the code goes 0x2, 0x82, 0x20AC.
    char32_t code = lead & (0x7F >> rule.length);
    size_t length = 1;
    while (length < rule.length && length < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[length]);
        const bool fits = length == 1 ? byte >= rule.second_low && byte <= rule.second_high : (byte & 0xC0) == 0x80;
        if (!fits) {
            break;
        }
        code = (code << 6) | (byte & 0x3F);
        ++length;
    }
    // Stops before the byte that did not fit: E2 82 41 takes two bytes, and the 41 is then decoded
    // as "A".
    if (length < rule.length) {
        return {0xFFFD, length, false};
    }
    return {code, length, true};
}

bool is_valid_utf8(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        const Utf8Sequence sequence = decode_utf8(text.substr(at));
        if (!sequence.valid) {
            return false;
        }
        at += sequence.length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    // Only a first guess, as one bad byte grows into three.
    text.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        const Utf8Sequence sequence = decode_utf8(bytes.substr(at));
        if (sequence.valid) {
            text.append(bytes.substr(at, sequence.length));
        } else {
            text += "\xEF\xBF\xBD";
        }
        at += sequence.length;
    }
    return text;
}

}  // namespace engine
