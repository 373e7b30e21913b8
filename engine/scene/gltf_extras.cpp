/*
 * Parses the glTF JSON once more with a parser that keeps key order, and turns the extras of
 * nodes, meshes and materials back into text, listed by file index.
 */
#include "engine/scene/gltf_extras.hpp"

#include <nlohmann/json.hpp>

namespace engine::scene {

namespace {

using Json = nlohmann::ordered_json;

std::vector<std::string> extras_of(const Json& document, const char* list) {
    std::vector<std::string> texts;
    auto it = document.find(list);
    if (it == document.end() || !it->is_array()) {
        return texts;
    }
    // One text is pushed for each element, even a malformed one, so positions stay file indices:
    // extras on the third node alone give two empty texts before it.
    for (const Json& item : *it) {
        auto extras = item.is_object() ? item.find("extras") : item.end();
        texts.push_back(item.is_object() && extras != item.end()
                            ? extras->dump(-1, ' ', false, Json::error_handler_t::replace)
                            : std::string());
    }
    return texts;
}

}  // namespace

Result<OrderedExtras> read_ordered_extras(std::string_view json) {
    Json document = Json::parse(json, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        return Error{"the glTF JSON cannot be parsed"};
    }
    return OrderedExtras{extras_of(document, "nodes"), extras_of(document, "meshes"), extras_of(document, "materials")};
}

}  // namespace engine::scene
