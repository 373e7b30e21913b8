#version 450
// Expands each quad instance into a four-vertex strip, turned about its node's pivot.
#include "quad.glsl"

layout(push_constant) uniform Target {
    layout(offset = 32) vec2 size;  // physical px; the first 32 bytes belong to UI materials
} target;

layout(location = 0) out vec2 out_uv;
layout(location = 1) out vec4 out_color;
layout(location = 2) out vec2 out_local;
layout(location = 3) flat out uint out_quad;

void main() {
    Quad q = quads[gl_InstanceIndex];
    vec2 corner = vec2(gl_VertexIndex & 1, (gl_VertexIndex >> 1) & 1);
    vec2 p = mix(q.rect.xy, q.rect.zw, corner);
    vec2 d = p - q.transform.xy;
    vec2 turned = vec2(q.transform.z * d.x - q.transform.w * d.y, q.transform.w * d.x + q.transform.z * d.y);
    vec2 screen = turned + q.transform.xy;
    out_uv = mix(q.uv.xy, q.uv.zw, corner);
    out_color = q.color;
    out_local = p - q.node.xy;
    out_quad = gl_InstanceIndex;
    gl_Position = vec4(screen / target.size * 2.0 - 1.0, 0.0, 1.0);
}
