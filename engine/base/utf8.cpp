#include "engine/base/utf8.hpp"

#include <algorithm>
#include <cstdint>

namespace engine {

namespace {

// Length of the sequence starting with `lead` and the allowed range of its second byte; 0 for a
// byte that starts no sequence.
struct SequenceRule {
    size_t length;
    unsigned char second_low;
    unsigned char second_high;
};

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

// Bytes of the sequence at `at` that are well formed so far (its maximal valid prefix).
size_t valid_prefix(std::string_view bytes, size_t at) {
    const SequenceRule rule = rule_of(static_cast<unsigned char>(bytes[at]));
    if (rule.length == 0) {
        return 0;
    }
    size_t length = 1;
    while (length < rule.length && at + length < bytes.size()) {
        const auto byte = static_cast<unsigned char>(bytes[at + length]);
        const bool fits = length == 1 ? byte >= rule.second_low && byte <= rule.second_high : (byte & 0xC0) == 0x80;
        if (!fits) {
            break;
        }
        ++length;
    }
    return length;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        uint32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (size - i < length) {
            return false;
        }
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            text += bytes[at++];
            continue;
        }
        const SequenceRule rule = rule_of(static_cast<unsigned char>(bytes[at]));
        const size_t length = valid_prefix(bytes, at);
        if (length == rule.length && length != 0) {
            text.append(bytes.substr(at, length));
            at += length;
        } else {
            text += "\xEF\xBF\xBD";
            at += std::max<size_t>(length, 1);
        }
    }
    return text;
}

}  // namespace engine
