#version 450
// Morphological anti-aliasing, step 3: each pixel mixes in its neighbours across its own edges
// (top, left) and the edges of the pixels below and to the right, by the weights of step 2.
//   input0 the tone-mapped picture, input1 the weights (the view's size)
#include "post_common.glsl"

void main() {
    vec2 texel = view_texel();
    vec4 own = texture(input1, in_uv);
    float below = texture(input1, in_uv + vec2(0, texel.y)).g;
    float right = texture(input1, in_uv + vec2(texel.x, 0)).a;
    // r: from above across this pixel's top edge; b: from the left across its left edge.
    vec4 weights = vec4(own.r, below, own.b, right);  // top, bottom, left, right
    float total = dot(weights, vec4(1.0));
    vec4 center = source(in_uv);
    if (total < 1e-5) {
        out_color = center;
        return;
    }
    vec4 mixed = source(in_uv - vec2(0, texel.y)) * weights.x + source(in_uv + vec2(0, texel.y)) * weights.y +
                 source(in_uv - vec2(texel.x, 0)) * weights.z + source(in_uv + vec2(texel.x, 0)) * weights.w;
    float kept = max(1.0 - total, 0.0);
    out_color = (center * kept + mixed) / (kept + total);
}
