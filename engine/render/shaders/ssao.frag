#version 450
// Ambient occlusion from depth: samples in a hemisphere around each visible point count as
// occluded when they lie behind the visible surface, but no deeper than the assumed thickness.
// Writes how much ambient light reaches each point (1: open), at half the view's resolution; the
// resolve darkens the picture by it.
//   input0 depth; p[2..5] inverse projection, p[6..9] projection,
//   p[10] x sample count, y thickness (m), z radius (m)
#include "post_common.glsl"

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

// The view-space depth behind a depth value (the same for every position on the screen).
float view_z(mat4 inverse_projection, float depth) {
    vec2 zw = (inverse_projection * vec4(0.0, 0.0, depth, 1.0)).zw;
    return zw.x / zw.y;
}

void main() {
    float depth = texture(input0, source_uv(in_uv)).r;
    if (depth <= 0.0) {
        out_color = vec4(1.0);  // nothing drawn: the far plane is never occluded
        return;
    }
    mat4 inverse_projection = param_matrix(2);
    mat4 projection = param_matrix(6);
    vec3 position = unproject(inverse_projection, in_uv, depth);
    vec3 normal = normalize(cross(dFdx(position), dFdy(position)));
    if (dot(normal, -position) < 0.0) {
        normal = -normal;
    }
    int count = int(control(10).x + 0.5);
    float thickness = params.p[10].y;
    float radius = params.p[10].z;
    float angle = hash(gl_FragCoord.xy) * 6.2831853;
    // Each sample turns by the golden angle from the one before: a rotation instead of a sine and
    // cosine per sample.
    vec2 direction = vec2(cos(angle), sin(angle));
    const vec2 golden_turn = vec2(cos(2.3999632), sin(2.3999632));
    vec3 tangent = normalize(abs(normal.y) < 0.99 ? cross(normal, vec3(0, 1, 0)) : cross(normal, vec3(1, 0, 0)));
    vec3 bitangent = cross(normal, tangent);
    float occluded = 0.0;
    for (int i = 0; i < count; ++i) {
        // A spiral of directions turned per pixel, reaching further out with each sample.
        float t = (float(i) + 0.5) / float(count);
        vec3 d = vec3(direction * sqrt(t), sqrt(1.0 - t));
        direction = vec2(direction.x * golden_turn.x - direction.y * golden_turn.y,
                         direction.x * golden_turn.y + direction.y * golden_turn.x);
        vec3 offset = (tangent * d.x + bitangent * d.y + normal * d.z) * radius * mix(0.2, 1.0, t * t);
        vec3 probe = position + offset;
        vec2 probe_uv = project(projection, probe);
        if (any(lessThan(probe_uv, vec2(0.0))) || any(greaterThan(probe_uv, vec2(1.0)))) {
            continue;
        }
        // The pixel under the probe (source_uv keeps it inside the view).
        float scene_depth = texelFetch(input0, ivec2(source_uv(probe_uv) / params.p[1].xy), 0).r;
        float scene_z = view_z(inverse_projection, scene_depth);
        float behind = scene_z - probe.z;  // view space looks down -Z: positive is behind
        if (behind > 0.02 && behind < thickness) {
            occluded += 1.0;
        }
    }
    float ambient = 1.0 - occluded / float(max(count, 1));
    out_color = vec4(ambient);
}
