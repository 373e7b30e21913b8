#version 450
// Alpha-blended particles: the pipeline mixes the colour over the picture by its alpha.
#include "particle.glsl"

void main() {
    out_color = particle_colour();
}
