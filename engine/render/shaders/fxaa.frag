#version 450
// Fast approximate anti-aliasing on the tone-mapped picture: where the local contrast is above
// the thresholds, the edge's direction and ends are found and the pixel is resampled across it.
//   input0 the display picture; p[2] x edge threshold, y minimum edge threshold
#include "post_common.glsl"

// Luma as the display picture stores it: perceptual already.
float luma_at(vec2 uv) { return luminance(source(uv).rgb); }
float luma_of(ivec2 offset) { return luminance(fetch(offset).rgb); }

// Steps along the edge, each further than the last, so long edges are found in few samples.
const int search_steps = 8;
const float step_length[search_steps] = float[](1.0, 1.0, 1.0, 1.5, 2.0, 2.0, 4.0, 8.0);

void main() {
    vec2 texel = view_texel();
    vec4 center = fetch(ivec2(0));
    float m = luminance(center.rgb);
    float n = luma_of(ivec2(0, -1)), s = luma_of(ivec2(0, 1));
    float w = luma_of(ivec2(-1, 0)), e = luma_of(ivec2(1, 0));
    float highest = max(max(max(n, s), max(w, e)), m);
    float lowest = min(min(min(n, s), min(w, e)), m);
    float range = highest - lowest;
    if (range < max(params.p[2].y, highest * params.p[2].x)) {
        out_color = display_value(center);
        return;
    }
    float nw = luma_of(ivec2(-1, -1)), ne = luma_of(ivec2(1, -1));
    float sw = luma_of(ivec2(-1, 1)), se = luma_of(ivec2(1, 1));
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
    float to_negative = 0.0, to_positive = 0.0;
    bool negative_done = false, positive_done = false;
    for (int i = 0; i < search_steps && !(negative_done && positive_done); ++i) {
        if (!negative_done) {
            to_negative += step_length[i];
            negative_done = abs(luma_at(on_edge - along * to_negative) - edge_luma) >= gradient;
        }
        if (!positive_done) {
            to_positive += step_length[i];
            positive_done = abs(luma_at(on_edge + along * to_positive) - edge_luma) >= gradient;
        }
    }
    float nearest = min(to_negative, to_positive);
    float edge_blend = 0.5 - nearest / (to_negative + to_positive);
    float offset = max(edge_blend, blend);
    out_color = display_value(source(in_uv + across * offset));
}
