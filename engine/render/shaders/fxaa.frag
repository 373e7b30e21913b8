#version 450
// Fast approximate anti-aliasing on the tone-mapped picture: where the local contrast is above
// the thresholds, the edge's direction and ends are found and the pixel is resampled across it.
//   input0 the tone-mapped picture; p[2] x edge threshold, y minimum edge threshold
#include "post_common.glsl"

float luma_at(vec2 uv) { return sqrt(luminance(source(uv).rgb)); }  // perceptual, as displayed

const int search_steps = 12;

void main() {
    vec2 texel = view_texel();
    vec4 center = source(in_uv);
    float m = sqrt(luminance(center.rgb));
    float n = luma_at(in_uv + vec2(0, -1) * texel), s = luma_at(in_uv + vec2(0, 1) * texel);
    float w = luma_at(in_uv + vec2(-1, 0) * texel), e = luma_at(in_uv + vec2(1, 0) * texel);
    float highest = max(max(max(n, s), max(w, e)), m);
    float lowest = min(min(min(n, s), min(w, e)), m);
    float range = highest - lowest;
    if (range < max(params.p[2].y, highest * params.p[2].x)) {
        out_color = center;
        return;
    }
    float nw = luma_at(in_uv + vec2(-1, -1) * texel), ne = luma_at(in_uv + vec2(1, -1) * texel);
    float sw = luma_at(in_uv + vec2(-1, 1) * texel), se = luma_at(in_uv + vec2(1, 1) * texel);
    // How much of the pixel the neighbourhood's average says is covered.
    float average = (2.0 * (n + s + w + e) + nw + ne + sw + se) / 12.0;
    float blend = clamp(abs(average - m) / range, 0.0, 1.0);
    blend = smoothstep(0.0, 1.0, blend);
    blend = blend * blend * 0.75;
    float horizontal = abs(nw + ne - 2.0 * n) + 2.0 * abs(w + e - 2.0 * m) + abs(sw + se - 2.0 * s);
    float vertical = abs(nw + sw - 2.0 * w) + 2.0 * abs(n + s - 2.0 * m) + abs(ne + se - 2.0 * e);
    bool is_horizontal = horizontal >= vertical;
    // Step across the edge towards the neighbour that differs most.
    float positive = is_horizontal ? s : e;
    float negative = is_horizontal ? n : w;
    bool towards_positive = abs(positive - m) >= abs(negative - m);
    float other = towards_positive ? positive : negative;
    float gradient = abs(other - m) * 0.25;
    float edge_luma = (m + other) * 0.5;
    vec2 across = (is_horizontal ? vec2(0, texel.y) : vec2(texel.x, 0)) * (towards_positive ? 1.0 : -1.0);
    vec2 along = is_horizontal ? vec2(texel.x, 0) : vec2(0, texel.y);
    vec2 on_edge = in_uv + across * 0.5;
    // Walk both ways along the edge until the luma there leaves the edge's.
    float to_negative = float(search_steps), to_positive = float(search_steps);
    for (int i = 1; i <= search_steps; ++i) {
        if (abs(luma_at(on_edge - along * float(i)) - edge_luma) >= gradient) {
            to_negative = float(i);
            break;
        }
    }
    for (int i = 1; i <= search_steps; ++i) {
        if (abs(luma_at(on_edge + along * float(i)) - edge_luma) >= gradient) {
            to_positive = float(i);
            break;
        }
    }
    float nearest = min(to_negative, to_positive);
    float edge_blend = 0.5 - nearest / (to_negative + to_positive);
    float offset = max(edge_blend, blend);
    out_color = source(in_uv + across * offset);
}
