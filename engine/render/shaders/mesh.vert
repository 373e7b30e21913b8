#version 450
// Every mesh: rigid (model matrix) or skinned (joint matrices in world space).

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_uv0;
layout(location = 3) in vec2 in_uv1;
layout(location = 4) in vec4 in_tangent;
layout(location = 5) in vec4 in_color;
layout(location = 6) in uvec4 in_joints;
layout(location = 7) in vec4 in_weights;

#include "view.glsl"

#include "instance.glsl"

layout(location = 0) out vec3 out_world_position;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec2 out_uv0;
layout(location = 4) out vec4 out_tangent;
layout(location = 5) out vec4 out_color;
// The lightmap coordinates (the second set mapped into the instance's rectangle) and how to
// sample them: 0 no lightmap, 1 bilinear, 2 bicubic.
layout(location = 6) out vec2 out_lightmap_uv;
layout(location = 7) flat out uint out_lightmap_sampling;

void main() {
    mat4 model = instance_model(in_joints, in_weights);
    vec4 world = model * vec4(in_position, 1.0);
    mat3 normal_matrix = transpose(inverse(mat3(model)));
    out_world_position = world.xyz;
    out_normal = normal_matrix * in_normal;
    out_tangent = vec4(mat3(model) * in_tangent.xyz, in_tangent.w);
    out_uv0 = in_uv0;
    out_color = in_color;
    Instance instance = instances[gl_InstanceIndex];
    out_lightmap_uv = mix(instance.lightmap_rect.xy, instance.lightmap_rect.zw, in_uv1);
    out_lightmap_sampling = instance.params.z;
    gl_Position = view.view_projection * world;
}
