#pragma once
// Text helpers of the map loaders: exported files are UTF-8 text, and map names are matched
// against table keys without regard to letter case.

#include <filesystem>
#include <string>
#include <string_view>

#include "engine/base/result.hpp"

namespace brickfire::map {

// The whole file as text; a file that cannot be read or is not valid UTF-8 gives the reason.
engine::Result<std::string> read_text_file(const std::filesystem::path& path);

// `text` in lower case by the full Unicode mapping (so "İ" becomes two code points); invalid
// UTF-8 sequences become U+FFFD.
std::string lower_case(std::string_view text);

}  // namespace brickfire::map
