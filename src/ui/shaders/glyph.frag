#version 450
// Bitmap-font glyphs, drawn as the screens' toolkit drew them in gamma space: the page is sampled
// (and filtered) first, then the coverage becomes the alpha that, blended in linear light over a
// dark background, gives the colour that mixing the gamma-encoded values would give.
layout(location = 0) in vec2 uv;
layout(set = 1, binding = 0) uniform sampler2D page;
layout(push_constant) uniform Glyph {
    vec4 rect;   // the glyph in the page: left, top, width, height (fractions of the page, y down)
    vec4 color;  // gamma-encoded tint, and opacity
} glyph;
layout(location = 0) out vec4 out_color;

const float GLYPH_BG = 0.2;  // gamma-encoded value of the assumed background
const float GAMMA = 2.2;

float to_lin(float v) { return pow(max(v, 0.0), GAMMA); }
vec3 to_gamma(vec3 v) { return pow(max(v, vec3(0.0)), vec3(1.0 / GAMMA)); }

void main() {
    vec4 s = texture(page, glyph.rect.xy + uv * glyph.rect.zw);
    vec3 c = to_gamma(s.rgb) * glyph.color.rgb;
    float a = s.a * glyph.color.a;
    float l = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    float d = to_lin(l) - to_lin(GLYPH_BG);
    float alpha = a;
    if (abs(d) >= 0.02) {
        alpha = clamp((to_lin(a * l + (1.0 - a) * GLYPH_BG) - to_lin(GLYPH_BG)) / d, 0.0, 1.0);
    }
    out_color = vec4(pow(max(c, vec3(0.0)), vec3(GAMMA)), alpha);
}
