#version 450
// The view's skybox cube, turned by its rotation and scaled by its brightness, through the
// view's exposure and tone mapping like every lit surface.

#include "view.glsl"

layout(set = 1, binding = 0) uniform samplerCube sky;

layout(location = 0) in vec3 in_direction;
layout(location = 0) out vec4 out_color;

void main() {
    vec3 direction = mat3(view.sky_from_world) * normalize(in_direction);
    vec3 light = texture(sky, direction).rgb * view.sky_params.x;
    out_color = vec4(to_display(light), 1.0);
}
