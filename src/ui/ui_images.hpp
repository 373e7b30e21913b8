#pragma once
// Exported screens were drawn blending in gamma space; the engine blends UI in linear light. The
// partly transparent texels of atlas pages and textures are therefore corrected once after they
// load (distance-field textures first become plain coverage), and glyphs are corrected in their
// own shader, `GlyphMaterial`.

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/app/app.hpp"
#include "engine/asset/image.hpp"
#include "engine/ui/ui_material.hpp"
#include "src/ui/layout_file.hpp"
#include "src/ui/screen.hpp"

namespace brickfire::ngui {

// The name the glyph shader is registered under.
inline constexpr const char* glyph_shader = "embedded://brickfire/glyph.wgsl";

// One glyph quad's material: where the glyph lies in its font page (left, top, width, height as
// fractions of the page, y down), its gamma-encoded tint and opacity, and the page.
struct GlyphMaterial {
    std::array<float, 4> rect{};
    std::array<float, 4> color{};
    ImageHandle page;
};
engine::ui::MaterialNode glyph_material_node(const GlyphMaterial& material);

// Registers the glyph shader with the engine's UI materials (the app's, or a renderer's own).
void add_glyph_material(engine::app::App& app);
void register_glyph_shader(engine::ui::UiMaterialShaders& shaders);

// Corrected alpha by (alpha x 256 + luminance), against a background of 0.2 (gamma-encoded).
using AlphaTable = std::vector<uint8_t>;
AlphaTable make_alpha_table();

// Distance-field settings of a texture, by png name.
struct SdfParams {
    float outline = 0.5f;
    float smooth = 0.02f;
};
std::unordered_map<std::string, SdfParams> collect_sdf_params(const std::vector<NodeDef>& nodes);

// The picture's mark once its texels were corrected (kept on the picture, so a picture that
// outlives its scene is corrected once only).
inline constexpr uint32_t alpha_corrected_mark = 1u << 0;

// Corrects the partly transparent texels of an 8-bit RGBA picture, turning a distance field into
// coverage first when `sdf` is given. Other formats are left alone; false then.
bool correct_ui_image(engine::asset::Image& image, const AlphaTable& table, const SdfParams* sdf);

// Corrects every newly loaded atlas page and texture of every screen, once per picture.
void prepare_ui_images(engine::app::Sys& sys);

}  // namespace brickfire::ngui
