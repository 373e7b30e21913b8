/*
 * Rewrites the alpha of loaded UI pictures to suit linear blending and packs glyph quads into
 * material nodes. Each run of `prepare_ui_images` walks the atlas pages and then the textures of
 * the screens, and sends those that are loaded and not yet handled through `prepare` to
 * `correct_ui_image`. The alpha table and the set of handled ids live in the system's local state,
 * while a mark on the picture itself also prevents a second correction. Glyphs take a separate
 * path: their shader is registered under the name that `glyph_material_node` puts into its nodes.
 */
#include "src/ui/ui_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "engine/asset/assets.hpp"
#include "src/ui/ui_shaders.hpp"

namespace brickfire::ngui {

namespace {

constexpr float background = 0.2f;
constexpr float gamma = 2.2f;

float smoothstep_coverage(uint8_t distance, const SdfParams& sdf) {
    // Maps the band from outline - smooth to outline + smooth onto 0..1. With 0.5 and 0.02,
    // distances up to 122 give 0, those from 133 give 1, and 128 gives t = 0.549 and a coverage of
    // 0.573. The lower bound on the divisor keeps a `smooth` of 0 from dividing by zero.
    const float t = std::clamp(
        (float(distance) / 255.0f + sdf.smooth - sdf.outline) / std::max(2.0f * sdf.smooth, 0.0001f), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Adding 0.5 rounds to the nearest byte. The clamp comes before the cast because converting an
// out-of-range float to an integer is undefined.
uint8_t to_byte(float value) { return uint8_t(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f)); }

// What prepare_ui_images keeps while it lives.
struct Prepared {
    AlphaTable table;
    std::unordered_set<engine::asset::AssetId> handled;
};

// Whether `handle` names a loaded picture this system has not handled yet.
bool waiting(const engine::asset::Assets<engine::asset::Image>& images, const Prepared& state,
             const ImageHandle& handle) {
    // A picture that has not loaded yet is not recorded as handled, so later runs ask for it
    // again.
    return !state.handled.contains(handle.id()) && images.get(handle) != nullptr;
}

void prepare(engine::asset::Assets<engine::asset::Image>& images, Prepared& state, const ImageHandle& handle,
             const SdfParams* sdf) {
    // Recorded before the checks, so a picture that is already marked or in another format is not
    // examined again on each run. The caller must have seen `waiting` return true, since `get` is
    // dereferenced below.
    state.handled.insert(handle.id());
    const engine::asset::Image& loaded = *images.get(handle);
    if ((loaded.program_marks & alpha_corrected_mark) != 0 || loaded.format != engine::asset::ImageFormat::Rgba8) {
        return;
    }
    engine::asset::Image& image = *images.get_mut(handle);
    if (correct_ui_image(image, state.table, sdf)) {
        image.program_marks |= alpha_corrected_mark;
    }
}

}  // namespace

engine::ui::MaterialNode glyph_material_node(const GlyphMaterial& material) {
    engine::ui::MaterialNode node;
    node.shader = glyph_shader;
    // The rectangle fills the first 16 bytes of the uniform and the colour the other 16. The
    // assertion stops the build if the two no longer fill it exactly.
    static_assert(sizeof(material.rect) + sizeof(material.color) == engine::ui::MaterialNode::uniform_bytes);
    std::memcpy(node.uniform.data(), material.rect.data(), sizeof(material.rect));
    std::memcpy(node.uniform.data() + sizeof(material.rect), material.color.data(), sizeof(material.color));
    node.texture = material.page;
    return node;
}

void register_glyph_shader(engine::ui::UiMaterialShaders& shaders) { shaders.add(glyph_shader, shaders::glyph_frag()); }

void add_glyph_material(engine::app::App& app) {
    app.init_resource<engine::ui::UiMaterialShaders>();
    register_glyph_shader(app.world().res_mut<engine::ui::UiMaterialShaders>());
}

AlphaTable make_alpha_table() {
    AlphaTable table(256 * 256);
    const float background_linear = std::pow(background, gamma);
    for (int i = 0; i < 256; ++i) {
        const float alpha = float(i) / 255.0f;
        for (int j = 0; j < 256; ++j) {
            const float luminance = float(j) / 255.0f;
            const float d = std::pow(luminance, gamma) - background_linear;
            float x = alpha;
            // Where the luminance is close to the background, the division would blow up small
            // errors and alpha hardly affects the result, so alpha stays as it is.
            if (std::fabs(d) >= 0.02f) {
                const float mixed = alpha * luminance + (1.0f - alpha) * background;
                // Solves for the alpha whose linear blend over the background equals the
                // gamma-space blend. For alpha 128, white (255) gets 78 and black (0) gets 200.
                x = std::clamp((std::pow(mixed, gamma) - background_linear) / d, 0.0f, 1.0f);
            }
            table[size_t(i) * 256 + size_t(j)] = to_byte(x);
        }
    }
    return table;
}

std::unordered_map<std::string, SdfParams> collect_sdf_params(const std::vector<NodeDef>& nodes) {
    std::unordered_map<std::string, SdfParams> params;
    for (const NodeDef& node : nodes) {
        if (!node.texture || !node.texture->png || !node.texture->material || !node.texture->material->shader ||
            node.texture->material->shader->find("SDF") == std::string::npos) {
            continue;
        }
        const std::map<std::string, float>& floats = node.texture->material->floats;
        SdfParams sdf;
        // A setting missing from the material keeps the default of `SdfParams`.
        if (const auto outline = floats.find("_Outline"); outline != floats.end()) sdf.outline = outline->second;
        if (const auto smooth = floats.find("_Smooth"); smooth != floats.end()) sdf.smooth = smooth->second;
        // When several nodes use the same png, the last one in the list decides its settings.
        params.insert_or_assign(*node.texture->png, sdf);
    }
    return params;
}

bool correct_ui_image(engine::asset::Image& image, const AlphaTable& table, const SdfParams* sdf) {
    if (image.format != engine::asset::ImageFormat::Rgba8) {
        return false;
    }
    std::vector<uint8_t>& bytes = image.bytes;
    // The bound skips an incomplete texel at the end of the data and also covers an empty picture.
    for (size_t texel = 0; texel + 3 < bytes.size(); texel += 4) {
        uint8_t* p = &bytes[texel];
        if (sdf != nullptr) {
            // The colour becomes white, so the table lookup below uses luminance 255.
            p[0] = p[1] = p[2] = 255;
            p[3] = to_byte(smoothstep_coverage(p[3], *sdf));
        }
        // Fully clear and fully opaque texels come out of the table unchanged, so they need no
        // lookup.
        if (p[3] == 0 || p[3] == 255) {
            continue;
        }
        // The weights add up to 256, so the shifted sum is at most 255 and the index stays within
        // the table's 65536 entries.
        const uint32_t luminance = (54u * p[0] + 183u * p[1] + 19u * p[2]) >> 8;
        p[3] = table[size_t(p[3]) * 256 + luminance];
    }
    return true;
}

void prepare_ui_images(engine::app::Sys& sys) {
    auto* images = sys.resource_mut<engine::asset::Assets<engine::asset::Image>>();
    if (images == nullptr) {
        return;
    }
    Prepared& state = sys.local<Prepared>();
    if (state.table.empty()) {
        state.table = make_alpha_table();
    }
    for (auto [entity, screen] : sys.query<NguiScreen>()) {
        for (const auto& [name, atlas] : screen.atlases) {
            if (waiting(*images, state, atlas.page)) {
                prepare(*images, state, atlas.page, nullptr);
            }
        }
        // The node list is read only when a texture is there to be handled.
        std::optional<std::unordered_map<std::string, SdfParams>> sdf;
        for (const auto& [png, texture] : screen.textures) {
            if (!waiting(*images, state, texture)) {
                continue;
            }
            if (!sdf) {
                sdf = collect_sdf_params(screen.nodes);
            }
            const auto params = sdf->find(png);
            // A picture shared by several screens takes its settings from the first screen that
            // reaches it, because `prepare` records it as handled.
            prepare(*images, state, texture, params != sdf->end() ? &params->second : nullptr);
        }
    }
}

}  // namespace brickfire::ngui
