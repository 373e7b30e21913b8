#version 450
// Temporal anti-aliasing: the reprojected history, kept inside the colours around the pixel this
// frame, blended with the new (jittered) frame.
//   input0 colour, input1 depth, input2 history (the view's size, in view coordinates);
//   p[2..5] the previous view-projection times the inverse of this one, p[10] x 1 to drop the
//   history
#include "post_common.glsl"

void main() {
    vec4 current = fetch(ivec2(0));
    float depth = texture(input1, source_uv(in_uv)).r;
    vec2 previous_uv = reproject(param_matrix(2), in_uv, depth);
    bool outside = any(lessThan(previous_uv, vec2(0.0))) || any(greaterThan(previous_uv, vec2(1.0)));
    if (control(10).x > 0.5 || outside) {
        out_color = current;
        return;
    }
    // The colours around the pixel (a cross of five) bound what the history may bring back.
    vec4 n = fetch(ivec2(0, -1)), s = fetch(ivec2(0, 1)), w = fetch(ivec2(-1, 0)), e = fetch(ivec2(1, 0));
    vec4 low = min(current, min(min(n, s), min(w, e)));
    vec4 high = max(current, max(max(n, s), max(w, e)));
    vec4 history = clamp(texture(input2, previous_uv), low, high);
    out_color = mix(history, current, 0.1);
}
