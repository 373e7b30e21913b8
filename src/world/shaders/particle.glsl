// The particle material: the sheet texture (set 1, binding 1) at the vertex's frame coordinates
// times the particle's colour. Unlit and unfogged: particle colours are display values.

layout(set = 1, binding = 1) uniform sampler2D sheet;

layout(location = 2) in vec2 in_uv0;
layout(location = 5) in vec4 in_color;

layout(location = 0) out vec4 out_color;

vec4 particle_colour() {
    return texture(sheet, in_uv0) * in_color;
}
