#version 450
// A custom material for tests: the uniform colour times the first texture.

layout(set = 1, binding = 0) uniform Tint {
    vec4 color;
} tint;
layout(set = 1, binding = 1) uniform sampler2D picture;

layout(location = 2) in vec2 in_uv0;
layout(location = 0) out vec4 out_color;

void main() {
    out_color = tint.color * texture(picture, in_uv0);
}
