#version 450
// Debug lines in world space.

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_color;

#include "view.glsl"

layout(location = 0) out vec4 out_color;

void main() {
    out_color = in_color;
    gl_Position = view.view_projection * vec4(in_position, 1.0);
}
