#version 450
// Morphological anti-aliasing, step 1: luma edges against the left (r) and top (g) neighbours,
// kept only where they stand out from the neighbourhood's other edges.
//   input0 the display picture; p[2] x threshold
#include "post_common.glsl"

float luma_of(ivec2 offset) { return luminance(fetch(offset).rgb); }  // perceptual as stored

void main() {
    float threshold = params.p[2].x;
    float l = luma_of(ivec2(0));
    float left = luma_of(ivec2(-1, 0)), top = luma_of(ivec2(0, -1));
    vec2 delta = abs(l - vec2(left, top));
    vec2 edges = step(threshold, delta);
    if (dot(edges, vec2(1.0)) == 0.0) {
        out_color = vec4(0.0);
        return;
    }
    // Local contrast adaptation: an edge much weaker than its neighbours' is dropped.
    float right = luma_of(ivec2(1, 0)), bottom = luma_of(ivec2(0, 1));
    float left2 = luma_of(ivec2(-2, 0)), top2 = luma_of(ivec2(0, -2));
    float strongest = max(max(delta.x, delta.y), max(max(abs(l - right), abs(l - bottom)),
                                                   max(abs(left - left2), abs(top - top2))));
    edges *= step(strongest, 2.0 * delta);
    out_color = vec4(edges, 0.0, 1.0);
}
