#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The UTF-8 sequence at the front of some bytes, decoded.
struct Utf8Sequence {
    char32_t code = 0;   // U+FFFD when the sequence is ill-formed
    size_t length = 0;   // bytes taken: the whole sequence, or its longest well-formed start (at least 1)
    bool valid = false;  // well-formed: no overlong form, no surrogate, nothing past U+10FFFF, not cut short
};

// Decodes the sequence that `bytes` (not empty) starts with.
Utf8Sequence decode_utf8(std::string_view bytes);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `bytes` as UTF-8 text, each invalid sequence (its longest well-formed start, or one byte)
// replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace engine
