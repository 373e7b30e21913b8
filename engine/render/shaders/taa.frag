#version 450
// Temporal anti-aliasing: the reprojected history, kept inside the colours around the pixel this
// frame, blended with the new (jittered) frame.
//   input0 colour, input1 depth, input2 history (the view's size, in view coordinates);
//   p[2..5] inverse view-projection, p[6..9] previous view-projection, p[10] x 1 to drop the history
#include "post_common.glsl"

void main() {
    vec4 current = source(in_uv);
    float depth = texture(input1, source_uv(in_uv)).r;
    vec2 previous_uv = project(param_matrix(6), unproject(param_matrix(2), in_uv, depth));
    bool outside = any(lessThan(previous_uv, vec2(0.0))) || any(greaterThan(previous_uv, vec2(1.0)));
    if (params.p[10].x > 0.5 || outside) {
        out_color = current;
        return;
    }
    vec4 low = current;
    vec4 high = current;
    vec2 texel = view_texel();
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            vec4 c = source(in_uv + vec2(x, y) * texel);
            low = min(low, c);
            high = max(high, c);
        }
    }
    vec4 history = clamp(texture(input2, previous_uv), low, high);
    out_color = mix(history, current, 0.1);
}
