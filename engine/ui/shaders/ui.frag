#version 450
// The built-in UI shader: tinted texture (white for plain colours), radial gradients, clipping.
#include "quad.glsl"

struct Stop {
    vec4 color;     // linear
    vec4 position;  // fraction of the radius, hint
};
layout(std430, set = 0, binding = 1) readonly buffer Stops {
    Stop stops[];
};
layout(set = 1, binding = 0) uniform sampler2D image;

layout(location = 0) in vec2 in_uv;
layout(location = 1) in vec4 in_color;
layout(location = 2) in vec2 in_local;
layout(location = 3) flat in uint in_quad;

layout(location = 0) out vec4 out_color;

vec4 gradient(Quad q) {
    uint first = uint(q.gradient.x);
    uint count = uint(q.gradient.y);
    float t = q.node.z > 0.0 ? length(in_local - q.gradient.zw) / q.node.z : 0.0;
    if (t <= stops[first].position.x) {
        return stops[first].color;
    }
    for (uint i = first; i + 1u < first + count; ++i) {
        Stop a = stops[i];
        Stop b = stops[i + 1u];
        if (t > b.position.x) {
            continue;
        }
        float span = b.position.x - a.position.x;
        float w = span > 0.0 ? (t - a.position.x) / span : 1.0;
        float hint = a.position.y;
        if (hint <= 0.0) {
            w = 1.0;
        } else if (hint >= 1.0) {
            w = w >= 1.0 ? 1.0 : 0.0;
        } else if (hint != 0.5) {
            w = pow(w, log(0.5) / log(hint));
        }
        return mix(a.color, b.color, w);
    }
    return stops[first + count - 1u].color;
}

void main() {
    Quad q = quads[in_quad];
    if (any(lessThan(gl_FragCoord.xy, q.clip.xy)) || any(greaterThanEqual(gl_FragCoord.xy, q.clip.zw))) {
        discard;
    }
    vec4 color = in_color * texture(image, in_uv);
    if (q.gradient.y > 0.0) {
        color *= gradient(q);
    }
    out_color = color;
}
