#version 450
// One step up the bloom chain: the smaller level, tent-filtered, blended into this level's
// downsampled light.
//   input0 the smaller level, input1 this level's downsampled light; p[2] x weight of the
//   smaller level, y weight kept of this level; p[3].xy scale
#include "post_common.glsl"

void main() {
    vec2 step = params.p[1].xy * params.p[3].xy;
    vec3 sum = vec3(0.0);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            float w = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0);
            sum += texture(input0, in_uv + vec2(x, y) * step).rgb * w;
        }
    }
    vec3 own = texture(input1, in_uv).rgb;
    out_color = vec4(own * params.p[2].y + sum / 16.0 * params.p[2].x, 1.0);
}
