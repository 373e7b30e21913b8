#version 450
// Morphological anti-aliasing, step 3: each pixel mixes in its neighbours across its own edges
// (top, left) and the edges of the pixels below and to the right, by the weights of step 2.
//   input0 the display picture, input1 the weights (the view's size)
#include "post_common.glsl"

void main() {
    // Exact reads throughout: every value comes from a whole pixel.
    ivec2 here = view_pixel();
    ivec2 last = ivec2(params.p[1].zw) - 1;
    vec4 own = texelFetch(input1, here, 0);
    float below = texelFetch(input1, min(here + ivec2(0, 1), last), 0).g;
    float right = texelFetch(input1, min(here + ivec2(1, 0), last), 0).a;
    // r: from above across this pixel's top edge; b: from the left across its left edge.
    vec4 weights = vec4(own.r, below, own.b, right);  // top, bottom, left, right
    float total = dot(weights, vec4(1.0));
    vec4 center = display_value(fetch(ivec2(0)));
    if (total < 1e-5) {
        out_color = center;
        return;
    }
    vec4 mixed = display_value(fetch(ivec2(0, -1))) * weights.x + display_value(fetch(ivec2(0, 1))) * weights.y +
                 display_value(fetch(ivec2(-1, 0))) * weights.z + display_value(fetch(ivec2(1, 0))) * weights.w;
    float kept = max(1.0 - total, 0.0);
    out_color = (center * kept + mixed) / (kept + total);
}
