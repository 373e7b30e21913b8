// The per-view uniform block (set 0, binding 0), shared by every mesh shader.

struct Light {
    vec4 position_range;
    vec4 color_kind;
    vec4 direction_radius;
    vec4 spot;
    vec4 shadow;  // x shadow map layer (-1: none), y depth bias, z normal bias
};

layout(std140, set = 0, binding = 0) uniform View {
    mat4 view_projection;
    vec4 camera_position;
    vec4 params;  // x exposure, y tone mapping on, z light count
    vec4 ambient;
    Light lights[16];
    mat4 shadow_view_projections[4];
} view;

// Exposure and tone mapping, applied to every lit or emissive value before it is written.
vec3 to_display(vec3 scene_light) {
    vec3 c = scene_light * view.params.x;
    if (view.params.y > 0.5) {
        // A fitted filmic curve: keeps mid-tones, rolls highlights off instead of clipping.
        c = clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
    }
    return c;
}
