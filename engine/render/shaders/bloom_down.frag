#version 450
// One step down the bloom chain: a 13-tap filter of the larger level. The first step reads the
// picture, weights its taps against fireflies and keeps only light above the threshold.
//   input0 the larger level; p[2] x 1 on the first step, y threshold, z knee width; p[3].xy scale
#include "post_common.glsl"

vec3 tap(vec2 uv, vec2 offset) { return source(uv + offset * params.p[1].xy / params.p[0].zw * params.p[3].xy).rgb; }

// Light above the threshold, with a soft knee of the given width around it.
vec3 above_threshold(vec3 c, float threshold, float knee) {
    float brightness = max(c.r, max(c.g, c.b));
    float soft = clamp(brightness - threshold + knee, 0.0, 2.0 * knee);
    soft = soft * soft / (4.0 * knee + 1e-4);
    return c * max(soft, brightness - threshold) / max(brightness, 1e-4);
}

void main() {
    vec3 a = tap(in_uv, vec2(-2, -2)), b = tap(in_uv, vec2(0, -2)), c = tap(in_uv, vec2(2, -2));
    vec3 d = tap(in_uv, vec2(-1, -1)), e = tap(in_uv, vec2(1, -1));
    vec3 f = tap(in_uv, vec2(-2, 0)), g = tap(in_uv, vec2(0, 0)), h = tap(in_uv, vec2(2, 0));
    vec3 i = tap(in_uv, vec2(-1, 1)), j = tap(in_uv, vec2(1, 1));
    vec3 k = tap(in_uv, vec2(-2, 2)), l = tap(in_uv, vec2(0, 2)), m = tap(in_uv, vec2(2, 2));
    vec3 groups[5] = vec3[5]((d + e + i + j) * 0.25, (a + b + f + g) * 0.25, (b + c + g + h) * 0.25,
                             (f + g + k + l) * 0.25, (g + h + l + m) * 0.25);
    float weights[5] = float[5](0.5, 0.125, 0.125, 0.125, 0.125);
    bool first = control(2).x > 0.5;
    vec3 sum = vec3(0.0);
    float total = 0.0;
    for (int n = 0; n < 5; ++n) {
        // On the first step very bright single pixels would flicker: groups count less the brighter they are.
        float w = weights[n] * (first ? 1.0 / (1.0 + luminance(groups[n])) : 1.0);
        sum += groups[n] * w;
        total += w;
    }
    vec3 result = sum / total;
    if (first) {
        result = above_threshold(result, params.p[2].y, params.p[2].z);
    }
    out_color = vec4(result, 1.0);
}
