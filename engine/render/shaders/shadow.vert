#version 450
// Depth of every shadow caster as a light sees it.

layout(location = 0) in vec3 in_position;
layout(location = 6) in uvec4 in_joints;
layout(location = 7) in vec4 in_weights;

#include "instance.glsl"

layout(push_constant) uniform Push {
    mat4 light_view_projection;
} push;

void main() {
    gl_Position = push.light_view_projection * instance_model(in_joints, in_weights) * vec4(in_position, 1.0);
}
