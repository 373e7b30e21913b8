#include "engine/scene/gltf_extras.hpp"

#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

namespace engine::scene {

namespace {

using Json = nlohmann::ordered_json;

uint32_t little_u32(std::string_view bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) {
        value |= uint32_t{static_cast<uint8_t>(bytes[at + i])} << (8 * i);
    }
    return value;
}

// The JSON chunk of a binary glTF: 12-byte header, then chunk length, chunk type "JSON", data.
Result<std::string_view> json_chunk(std::string_view file) {
    if (file.size() < 20 || file.substr(0, 4) != "glTF" || file.substr(16, 4) != "JSON") {
        return Error{"not a binary glTF file"};
    }
    const uint32_t length = little_u32(file, 12);
    if (length > file.size() - 20) {
        return Error{"the JSON chunk is longer than the file"};
    }
    return file.substr(20, length);
}

std::vector<std::string> extras_of(const Json& document, const char* list) {
    std::vector<std::string> texts;
    auto it = document.find(list);
    if (it == document.end() || !it->is_array()) {
        return texts;
    }
    for (const Json& item : *it) {
        auto extras = item.is_object() ? item.find("extras") : item.end();
        texts.push_back(item.is_object() && extras != item.end()
                            ? extras->dump(-1, ' ', false, Json::error_handler_t::replace)
                            : std::string());
    }
    return texts;
}

}  // namespace

Result<OrderedExtras> read_ordered_extras(std::string_view file, bool binary) {
    std::string_view text = file;
    if (binary) {
        Result<std::string_view> chunk = json_chunk(file);
        if (!chunk) {
            return Error{chunk.error()};
        }
        text = *chunk;
    }
    Json document = Json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Error{"the glTF JSON cannot be parsed"};
    }
    return OrderedExtras{extras_of(document, "nodes"), extras_of(document, "meshes"), extras_of(document, "materials")};
}

}  // namespace engine::scene
