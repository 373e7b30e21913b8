/*
 * Finds the JSON text inside a glTF file and measures its bracket depth with a flat scan, so that
 * the depth is known before a parser runs. The returned text is a view into the caller's bytes.
 */
#include "engine/scene/gltf_json.hpp"

#include <cstdint>

#include <fmt/format.h>

namespace engine::scene {

namespace {

uint32_t little_u32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    // Lowest byte first: the bytes 10 02 00 00 (hex) give 0x210, or 528.
    for (size_t i = 0; i < 4; ++i) {
        value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    }
    return value;
}

}  // namespace

Result<std::string_view> gltf_json_text(std::string_view file, bool binary) {
    if (!binary) {
        return file;
    }
    // 12-byte header, then the chunk length, the chunk type "JSON" and the data.
    if (file.size() < 20 || file.substr(0, 4) != "glTF" || file.substr(16, 4) != "JSON") {
        return Error{"not a binary glTF file"};
    }
    const uint32_t length = little_u32(file, 12);
    // The subtraction cannot wrap, since files under 20 bytes were turned away above.
    if (length > file.size() - 20) {
        return Error{"the JSON chunk is longer than the file"};
    }
    return file.substr(20, length);
}

Status check_nesting(std::string_view json) {
    int depth = 0;
    bool in_string = false;
    for (size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (in_string) {
            if (c == '\\') {
                // Skips the escaped character, so an escaped quote does not end the string.
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (++depth > max_gltf_nesting) {
                    return Error{fmt::format("the JSON nests deeper than {} levels (at byte {})", max_gltf_nesting, i)};
                }
                break;
            case ']':
            // Unmatched closers stop at zero; a negative depth would let later openers nest past
            // the limit.
            case '}': depth = depth > 0 ? depth - 1 : 0; break;
            default: break;
        }
    }
    return {};
}

}  // namespace engine::scene
