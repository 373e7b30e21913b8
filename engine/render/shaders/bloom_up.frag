#version 450
// One step up the bloom chain: the smaller level, tent-filtered, blended into this level's
// downsampled light.
//   input0 the smaller level, input1 this level's downsampled light; p[2] x weight of the
//   smaller level, y weight kept of this level; p[3].xy scale
#include "post_common.glsl"

void main() {
    // The tent ([1 2 1] each way) from four filtered reads half a step out: each read averages
    // 2x2 pixels and the four overlap into the tent, for four reads in place of nine.
    vec2 half_step = 0.5 * params.p[1].xy * params.p[3].xy;
    vec3 sum = texture(input0, in_uv + vec2(-half_step.x, -half_step.y)).rgb +
               texture(input0, in_uv + vec2(half_step.x, -half_step.y)).rgb +
               texture(input0, in_uv + vec2(-half_step.x, half_step.y)).rgb +
               texture(input0, in_uv + vec2(half_step.x, half_step.y)).rgb;
    vec3 own = texture(input1, in_uv).rgb;
    out_color = vec4(own * params.p[2].y + sum * 0.25 * params.p[2].x, 1.0);
}
