#version 450
// Additive particles: the pipeline adds the colour, weighted here by its alpha.
#include "particle.glsl"

void main() {
    vec4 c = particle_colour();
    out_color = vec4(c.rgb * c.a, c.a);
}
