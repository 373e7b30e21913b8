#version 450
// The sky: one triangle over the whole view at the far plane (depth 0 with reversed Z), so it
// shows only where nothing was drawn.

#include "view.glsl"

layout(location = 0) out vec3 out_direction;

void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2)) * 2.0 - 1.0;
    // The near-plane point under this corner; the direction to it interpolates correctly
    // across the screen because the near plane is flat.
    vec4 near_point = inverse(view.view_projection) * vec4(corner, 1.0, 1.0);
    out_direction = near_point.xyz / near_point.w - view.camera_position.xyz;
    gl_Position = vec4(corner, 0.0, 1.0);
}
