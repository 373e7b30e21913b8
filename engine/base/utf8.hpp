#pragma once

#include <string>
#include <string_view>

namespace engine {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `bytes` as UTF-8 text, each invalid sequence (its longest well-formed start, or one byte)
// replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace engine
