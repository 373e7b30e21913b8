// What every full-screen post pass sees: four images and a block of parameters.
//   p[0]: the view's rectangle in input0 (offset, size) as fractions of input0's size
//   p[1]: xy one texel of input0, zw the view's size in pixels

layout(set = 0, binding = 0) uniform sampler2D input0;
layout(set = 0, binding = 1) uniform sampler2D input1;
layout(set = 0, binding = 2) uniform sampler2D input2;
layout(set = 0, binding = 3) uniform sampler2D input3;
// A uniform block read at constant offsets: a CPU device loads such a value once for a whole group
// of pixels.
layout(std140, set = 0, binding = 4) uniform Params {
    vec4 p[16];
} params;

// A value that decides control flow (a loop's length, a switch) is read here, at an offset the
// compiler cannot see as a constant (p[15].w, always zero): a driver that folds uniform values
// into the code would otherwise compile the shader again whenever such a value changes. Each
// pixel loads it on its own, so only control values go through here.
vec4 control(int i) { return params.p[i + int(params.p[15].w)]; }

// Feature bits fixed when the pipeline is made: code for a feature that is off is left out.
layout(constant_id = 0) const uint variant = 0u;
bool has(uint feature) { return (variant & feature) != 0u; }

layout(location = 0) in vec2 in_uv;
layout(location = 0) out vec4 out_color;

// A position across the view (0..1) to a coordinate in input0 (and the images laid out like
// it), kept inside the view so neighbouring views never bleed in.
vec2 source_uv(vec2 view_uv) {
    vec2 half_texel = 0.5 / max(params.p[1].zw, vec2(1.0));
    return params.p[0].xy + clamp(view_uv, half_texel, 1.0 - half_texel) * params.p[0].zw;
}

vec4 source(vec2 view_uv) { return texture(input0, source_uv(view_uv)); }

// The pixel under this fragment, counted from the view's corner.
ivec2 view_pixel() { return ivec2(in_uv * params.p[1].zw); }

// The pixel of input0 at `offset` pixels from the one under this fragment, kept inside the view:
// an exact fetch, cheaper than a filtered sample.
vec4 fetch(ivec2 offset) {
    ivec2 low = ivec2(params.p[0].xy / params.p[1].xy + 0.5);
    ivec2 high = low + ivec2(params.p[1].zw) - 1;
    ivec2 here = low + view_pixel();
    return texelFetch(input0, clamp(here + offset, low, high), 0);
}

// One pixel of the view in view coordinates.
vec2 view_texel() { return 1.0 / max(params.p[1].zw, vec2(1.0)); }

float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

// The display picture anti-aliasing reads holds the square root of each (premultiplied) display
// value: about as perceptual as sRGB, so its luma is read directly, and undone exactly and cheaply.
vec4 display_stored(vec4 c) { return vec4(sqrt(max(c.rgb, 0.0)), c.a); }
vec4 display_value(vec4 stored) { return vec4(stored.rgb * stored.rgb, stored.a); }

mat4 param_matrix(int first) {
    return mat4(params.p[first], params.p[first + 1], params.p[first + 2], params.p[first + 3]);
}

// The world (or view) position behind a view coordinate and a depth, through `inverse_matrix`.
vec3 unproject(mat4 inverse_matrix, vec2 view_uv, float depth) {
    vec4 p = inverse_matrix * vec4(view_uv * 2.0 - 1.0, depth, 1.0);
    return p.xyz / p.w;
}

// A clip-space position as a view coordinate (0..1), safe at w near zero.
vec2 clip_to_view(vec4 clip) { return clip.xy / max(abs(clip.w), 1e-6) * sign(clip.w) * 0.5 + 0.5; }

// Where the point at a view coordinate and depth lands through `reprojection` (another view's
// projection times the inverse of this one's), as a view coordinate of that other view.
vec2 reproject(mat4 reprojection, vec2 view_uv, float depth) {
    return clip_to_view(reprojection * vec4(view_uv * 2.0 - 1.0, depth, 1.0));
}

// Where a world position was in the view (0..1) through `view_projection`.
vec2 project(mat4 view_projection, vec3 position) { return clip_to_view(view_projection * vec4(position, 1.0)); }
