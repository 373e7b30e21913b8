#version 450
// Camera motion blur: each pixel's world position, from depth, is reprojected with the previous
// frame's view-projection; the colour is averaged along that screen motion over the shutter.
//   input0 colour, input1 depth; p[2..5] the previous view-projection times the inverse of this
//   one, p[10] x shutter fraction, y taps
#include "post_common.glsl"

void main() {
    float depth = texture(input1, source_uv(in_uv)).r;
    vec2 motion = in_uv - reproject(param_matrix(2), in_uv, depth);
    motion *= params.p[10].x;
    // No more taps than the smear is long in pixels: still pixels cost one fetch.
    float pixels = length(motion * params.p[1].zw);
    int taps = min(int(control(10).y + 0.5), int(ceil(pixels)) + 1);
    if (taps <= 1 || pixels < 0.5) {
        out_color = fetch(ivec2(0));
        return;
    }
    vec4 sum = vec4(0.0);
    for (int i = 0; i < taps; ++i) {
        float t = float(i) / float(taps - 1) - 0.5;
        sum += source(in_uv + motion * t);
    }
    out_color = sum / float(taps);
}
