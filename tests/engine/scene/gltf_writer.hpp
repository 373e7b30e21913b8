#pragma once
// Writes small glTF files for tests: a JSON document plus one .bin buffer, built accessor by accessor.

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/asset/png.hpp"
#include "tests/support/temp_folder.hpp"

namespace engine::scene::testing {

using Json = nlohmann::ordered_json;

class GltfWriter {
public:
    GltfWriter() {
        doc["asset"] = {{"version", "2.0"}};
        for (const char* list : {"bufferViews", "accessors", "nodes", "meshes", "materials", "textures", "images",
                                 "samplers", "skins", "animations", "scenes"}) {
            doc[list] = Json::array();
        }
    }

    // Appends `bytes` and a buffer view over them.
    int view(const std::string& bytes) {
        const size_t offset = append(bytes.data(), bytes.size());
        return add("bufferViews", {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes.size()}});
    }

    // Appends `values` (any trivially copyable element type) and an accessor over them.
    template <typename T>
    int accessor(const std::vector<T>& values, int component_type, const char* type, size_t count,
                 bool normalized = false) {
        const size_t offset = append(values.data(), values.size() * sizeof(T));
        doc["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", values.size() * sizeof(T)}});
        Json acc = {{"bufferView", doc["bufferViews"].size() - 1},
                    {"componentType", component_type},
                    {"count", count},
                    {"type", type}};
        if (normalized) {
            acc["normalized"] = true;
        }
        doc["accessors"].push_back(acc);
        return static_cast<int>(doc["accessors"].size() - 1);
    }
    int floats(const std::vector<float>& values, const char* type, size_t components) {
        return accessor(values, 5126, type, values.size() / components);
    }

    int add(const char* list, Json value) {
        doc[list].push_back(std::move(value));
        return static_cast<int>(doc[list].size() - 1);
    }

    // Writes "<name>.gltf" and "<name>.bin" into `folder` (under `sub`).
    void write(const engine::testing::TempFolder& folder, const std::string& path, const std::string& bin_name) {
        doc["buffers"] = Json::array({{{"uri", bin_name}, {"byteLength", bin.size()}}});
        const std::string folder_part = path.substr(0, path.find_last_of('/') + 1);
        folder.put(folder_part + bin_name, std::string(bin.begin(), bin.end()));
        folder.put(path, text(1));
    }

    // Writes the document and its buffer as one binary glTF file.
    void write_glb(const engine::testing::TempFolder& folder, const std::string& path) {
        doc["buffers"] = Json::array({{{"byteLength", bin.size()}}});
        std::string json = text(-1);
        json.resize((json.size() + 3) / 4 * 4, ' ');
        std::string data(bin.begin(), bin.end());
        data.resize((data.size() + 3) / 4 * 4, '\0');
        std::string file = "glTF";
        append_u32(file, 2);
        append_u32(file, static_cast<uint32_t>(12 + 8 + json.size() + 8 + data.size()));
        append_u32(file, static_cast<uint32_t>(json.size()));
        file += "JSON" + json;
        append_u32(file, static_cast<uint32_t>(data.size()));
        file += std::string("BIN\0", 4) + data;
        folder.put(path, file);
    }

    // Writes `raw` in place of the string value `"placeholder"` when the document is written, for
    // texts the JSON library would not make (nesting thousands of levels deep).
    void splice(const std::string& placeholder, std::string raw) {
        splices.emplace_back('"' + placeholder + '"', std::move(raw));
    }

    Json doc;
    std::vector<uint8_t> bin;

private:
    std::string text(int indent) const {
        std::string json = doc.dump(indent);
        for (const auto& [placeholder, raw] : splices) {
            json.replace(json.find(placeholder), placeholder.size(), raw);
        }
        return json;
    }

    std::vector<std::pair<std::string, std::string>> splices;

    // Appends `size` bytes at the next 4-byte boundary; returns where they start.
    size_t append(const void* bytes, size_t size) {
        bin.resize((bin.size() + 3) / 4 * 4, 0);
        const size_t offset = bin.size();
        bin.resize(offset + size);
        std::memcpy(bin.data() + offset, bytes, size);
        return offset;
    }

    static void append_u32(std::string& out, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    }
};

// A PNG of `width` x `height` pixels all of `rgba`.
inline std::string solid_png(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba) {
    asset::Image image;
    image.width = width;
    image.height = height;
    for (size_t i = 0; i < size_t{width} * height; ++i) {
        image.bytes.insert(image.bytes.end(), rgba.begin(), rgba.end());
    }
    auto file = asset::encode_png(image).value();
    return std::string(file.begin(), file.end());
}

}  // namespace engine::scene::testing
