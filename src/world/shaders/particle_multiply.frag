#version 450
// Multiplying particles: the pipeline multiplies the picture by the colour, faded towards white
// as the alpha falls so that a transparent particle leaves the picture unchanged.
#include "particle.glsl"

void main() {
    vec4 c = particle_colour();
    out_color = vec4(mix(vec3(1.0), c.rgb, c.a), c.a);
}
