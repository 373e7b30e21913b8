#version 450
// A UI material that paints its uniform colour times its texture.
layout(location = 0) in vec2 uv;
layout(set = 1, binding = 0) uniform sampler2D material_texture;
layout(push_constant) uniform Material {
    vec4 color;
    vec4 unused;
} material;
layout(location = 0) out vec4 out_color;

void main() {
    out_color = material.color * texture(material_texture, uv);
}
