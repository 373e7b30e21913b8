#version 450
// The end of the floating-point chain: lens distortion, chromatic aberration, bloom composite,
// colour grading with exposure, then tone mapping. Writes premultiplied colour over the target.
//   input0 picture, input1 aberration ramp, input2 bloom, input3 ambient light (both the view's
//   size in view coordinates)
//   p[2] y bloom intensity
//   p[3] x distortion intensity, y scale, z edge curvature
//   p[4] xy distortion multiplier, zw centre
//   p[5] x aberration intensity, y max samples
//   p[6] x exposure (stops), y temperature, z tint, w hue (radians)
//   p[7] x post-saturation, y shadows end, z highlights start
//   p[8..10] shadows, midtones, highlights: saturation, contrast, gamma, gain; p[11].xyz lifts
#include "post_common.glsl"

const uint BLOOM = 1u;
const uint ENERGY_CONSERVING = 2u;
const uint DISTORTION = 4u;
const uint ABERRATION = 8u;
const uint RAMP_IMAGE = 16u;
const uint GRADING = 32u;
const uint TONEMAP = 64u;

vec2 distorted(vec2 uv) {
    if (!has(DISTORTION)) {
        return uv;
    }
    vec2 center = params.p[4].zw;
    vec2 p = (uv - center) * params.p[4].xy;
    float r2 = dot(p, p);
    float factor = 1.0 + params.p[3].x * r2 + params.p[3].z * r2 * r2;
    return center + (uv - center) * factor / params.p[3].y;
}

// The bloom composite over colour `c` at `uv`.
vec4 with_bloom(vec4 c, vec2 uv) {
    if (has(BLOOM)) {
        vec3 bloom = texture(input2, clamp(uv, 0.0, 1.0)).rgb * params.p[2].y;
        c.rgb = (has(ENERGY_CONSERVING) ? c.rgb * (1.0 - params.p[2].y) : c.rgb) + bloom * c.a;
    }
    return c;
}

// The built-in fringe colours: red at the start, green in the middle, blue at the end.
vec3 ramp(float t) {
    if (has(RAMP_IMAGE)) {
        return texture(input1, vec2(t, 0.5)).rgb;
    }
    return clamp(vec3(1.0 - 2.0 * t, 1.0 - abs(2.0 * t - 1.0), 2.0 * t - 1.0), 0.0, 1.0);
}

// The picture with its colours spread along the fringe. Bloom is added once afterwards: it is too
// soft for a fringe of its own to show.
vec4 aberrated(vec2 uv) {
    if (!has(ABERRATION)) {
        return source(uv);
    }
    vec2 fringe = (uv - 0.5) * params.p[5].x * 2.0;
    // As many taps as the fringe is long in pixels, at least three so every colour of the ramp is
    // sampled, up to the limit. A fringe shorter than a pixel shows nothing, and fewer than three
    // taps would leave a colour out: one tap then.
    float pixels = length(fringe * params.p[1].zw);
    int limit = int(control(5).y + 0.5);
    int taps = pixels < 1.0 || limit < 3 ? 1 : min(max(int(ceil(pixels)) + 1, 3), limit);
    if (taps <= 1) {
        return source(uv);
    }
    vec4 sum = vec4(0.0);
    vec4 weights = vec4(0.0);
    for (int i = 0; i < taps; ++i) {
        float t = float(i) / float(taps - 1);
        vec4 w = vec4(ramp(t), 1.0);
        sum += source(uv - fringe * t) * w;
        weights += w;
    }
    return sum / max(weights, vec4(1e-4));
}

vec3 saturate_by(vec3 c, float amount) { return max(mix(vec3(luminance(c)), c, amount), 0.0); }

const uint WHITE_BALANCE = 128u;
const uint HUE = 256u;
const uint SECTIONS = 512u;
const uint OCCLUSION = 1024u;
const uint DISPLAY_PICTURE = 2048u;

vec3 graded(vec3 c) {
    c *= exp2(params.p[6].x);
    if (!has(GRADING)) {
        return c;
    }
    if (has(WHITE_BALANCE)) {
        // Temperature warms (more red, less blue); tint pushes green against magenta.
        float temperature = params.p[6].y, tint = params.p[6].z;
        c *= vec3(1.0 + 0.2 * temperature, 1.0 - 0.2 * tint, 1.0 - 0.2 * temperature);
    }
    if (has(HUE)) {
        // A turn around the grey axis.
        float cos_h = cos(params.p[6].w), sin_h = sin(params.p[6].w);
        vec3 k = vec3(0.57735);
        c = max(c * cos_h + cross(k, c) * sin_h + k * dot(k, c) * (1.0 - cos_h), 0.0);
    }
    if (!has(SECTIONS)) {
        return c;
    }
    // The shadows', midtones' and highlights' settings, mixed by how much this colour belongs to
    // each range, then applied once: saturation, contrast around middle grey, gamma, gain, lift.
    float lum = luminance(c);
    float shadows = 1.0 - smoothstep(params.p[7].y - 0.1, params.p[7].y + 0.1, lum);
    float highlights = smoothstep(params.p[7].z - 0.1, params.p[7].z + 0.1, lum);
    float midtones = max(1.0 - shadows - highlights, 0.0);
    vec4 s = params.p[8] * shadows + params.p[9] * midtones + params.p[10] * highlights;
    float lift = dot(params.p[11].xyz, vec3(shadows, midtones, highlights));
    c = saturate_by(c, s.x);
    c = 0.18 * pow(max(c, 0.0) / 0.18, vec3(s.y));
    c = pow(max(c, 0.0), vec3(1.0 / s.z)) * s.w;
    return max(c + lift * (1.0 - c), 0.0);
}

vec3 tonemapped(vec3 c) {
    if (has(TONEMAP)) {
        // The same filmic curve the material shader uses for pictures without post effects.
        return clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
    }
    return clamp(c, 0.0, 1.0);
}

void main() {
    // Distortion and fringes that reach past the picture's edge repeat its edge pixels (the reads
    // clamp), so the frame never shows a black border.
    vec2 uv = distorted(in_uv);
    vec4 c = aberrated(uv);
    if (has(OCCLUSION)) {
        c.rgb *= texture(input3, clamp(uv, 0.0, 1.0)).r;
    }
    c = with_bloom(c, uv);
    float alpha = clamp(c.a, 0.0, 1.0);
    vec3 color = c.rgb / max(alpha, 1e-4);
    color = tonemapped(graded(color));
    if (has(GRADING) && control(7).x != 1.0) {
        color = saturate_by(color, params.p[7].x);
    }
    out_color = vec4(color * alpha, alpha);
    if (has(DISPLAY_PICTURE)) {
        out_color = display_stored(out_color);
    }
}
