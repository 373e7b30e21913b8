// One UI quad as the CPU lays it out (engine/ui/draw_list.hpp, UiQuad).
struct Quad {
    vec4 rect;       // top-left, bottom-right (physical px, before rotation)
    vec4 uv;         // texture coordinates at those corners
    vec4 color;      // linear, straight alpha
    vec4 clip;       // visible area min, max
    vec4 transform;  // rotation pivot, cos, sin
    vec4 gradient;   // first stop, stop count, centre in node px
    vec4 node;       // node top-left, gradient radius
};

layout(std430, set = 0, binding = 0) readonly buffer Quads {
    Quad quads[];
};
