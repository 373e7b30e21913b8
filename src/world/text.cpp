#include "src/world/text.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "engine/base/fs.hpp"
#include "engine/base/utf8.hpp"

namespace brickfire::map {

engine::Result<std::string> read_text_file(const std::filesystem::path& path) {
    engine::Result<std::string> bytes = engine::read_file(path);
    if (!bytes) {
        // Log lines name the path themselves: keep only the system's reason.
        const std::string prefix = "cannot read " + path.string() + ": ";
        const std::string& reason = bytes.error();
        return engine::Error{reason.starts_with(prefix) ? reason.substr(prefix.size()) : reason};
    }
    if (!engine::is_valid_utf8(*bytes)) {
        return engine::Error{"stream did not contain valid UTF-8"};
    }
    return bytes;
}

std::string lower_case(std::string_view text) {
    icu::UnicodeString wide =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // The root locale: no language-specific rules, the same result on every machine.
    wide.toLower(icu::Locale::getRoot());
    std::string out;
    wide.toUTF8String(out);
    return out;
}

}  // namespace brickfire::map
