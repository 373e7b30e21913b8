// The per-view uniform block (set 0, binding 0), shared by every mesh shader.

struct Light {
    vec4 position_range;
    vec4 color_kind;
    vec4 direction_radius;
    vec4 spot;    // x cos(inner), y cos(outer), z lights lightmapped meshes
    vec4 shadow;  // x shadow map layer (-1: none), y depth bias, z normal bias
};

layout(std140, set = 0, binding = 0) uniform View {
    mat4 view_projection;
    vec4 camera_position;
    vec4 params;  // x exposure, y tone mapping on, z light count
    vec4 ambient;  // rgb light, w lights lightmapped meshes
    Light lights[16];
    mat4 shadow_view_projections[4];
    vec4 fog_color;   // linear RGBA, alpha the fog's strength
    vec4 fog_params;  // x falloff kind + 1 (0: no fog), y start, z end, w density
    mat4 sky_from_world;     // world directions to the sky image's
    vec4 sky_params;         // x brightness
    mat4 volume_from_world;  // world to the irradiance volume's unit cube (-0.5..0.5)
    vec4 volume_params;      // x intensity, y lights lightmapped meshes, z 1: the view has a volume
    vec4 volume_falloff;     // xyz fraction of the box that fades out towards its faces
} view;

// `display` faded towards the fog colour by the distance from the camera to `world_position`.
vec3 fogged(vec3 display, vec3 world_position) {
    uint kind = uint(view.fog_params.x + 0.5);
    if (kind == 0u) {
        return display;
    }
    float distance = length(world_position - view.camera_position.xyz);
    float amount;
    if (kind == 1u) {
        float span = view.fog_params.z - view.fog_params.y;
        amount = span > 0.0 ? clamp((distance - view.fog_params.y) / span, 0.0, 1.0)
                            : (distance >= view.fog_params.z ? 1.0 : 0.0);
    } else if (kind == 2u) {
        amount = 1.0 - exp(-max(view.fog_params.w, 0.0) * distance);
    } else {
        float d = max(view.fog_params.w, 0.0) * distance;
        amount = 1.0 - exp(-d * d);
    }
    return mix(display, view.fog_color.rgb, amount * view.fog_color.a);
}

// Exposure and tone mapping, applied to every lit or emissive value before it is written.
vec3 to_display(vec3 scene_light) {
    vec3 c = scene_light * view.params.x;
    if (view.params.y > 0.5) {
        // A fitted filmic curve: keeps mid-tones, rolls highlights off instead of clipping.
        c = clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
    }
    return c;
}
