// Baked light of the standard material: the view's ambient light, replaced inside the irradiance
// volume's box by the volume's ambient cubes, and the mesh's lightmap. Needs `view`,
// `lightmap_texture` and `irradiance_volume` declared before.

struct AmbientLight {
    vec3 diffuse;   // what diffuse surfaces receive
    vec3 specular;  // what the highlights reflect
};

// How much the volume's box holds `p`: 1 inside, fading to 0 over the falloff fraction of the
// box towards each face, 0 outside.
float volume_weight(vec3 cube_position) {
    vec3 to_face = 0.5 - abs(cube_position);
    if (any(lessThan(to_face, vec3(0.0)))) {
        return 0.0;
    }
    vec3 fade = view.volume_falloff.xyz * 0.5;
    vec3 weight = vec3(1.0);
    for (int axis = 0; axis < 3; ++axis) {
        if (fade[axis] > 0.0) {
            weight[axis] = clamp(to_face[axis] / fade[axis], 0.0, 1.0);
        }
    }
    return weight.x * weight.y * weight.z;
}

// The volume's light towards normal `n` at unit-cube position `cube_position`: the ambient cube
// of the world axes, weighted by the squared normal components. The image holds the probes'
// positive directions in its lower half and the negative ones in its upper half (y), and the X,
// Y and Z axes in its three thirds (z).
vec3 volume_irradiance(vec3 cube_position, vec3 n) {
    vec3 size = vec3(textureSize(irradiance_volume, 0));
    vec3 probes = vec3(size.x, floor(size.y / 2.0), floor(size.z / 3.0));
    // Kept between the outer probes' centres so that filtering never mixes two blocks.
    vec3 texel = clamp((cube_position + 0.5) * probes, vec3(0.5), max(probes - 0.5, vec3(0.5)));
    vec3 negative = vec3(lessThan(n, vec3(0.0))) * probes.y;
    vec3 x = texture(irradiance_volume, (texel + vec3(0.0, negative.x, 0.0)) / size).rgb;
    vec3 y = texture(irradiance_volume, (texel + vec3(0.0, negative.y, probes.z)) / size).rgb;
    vec3 z = texture(irradiance_volume, (texel + vec3(0.0, negative.z, 2.0 * probes.z)) / size).rgb;
    vec3 weight = n * n;
    return weight.x * x + weight.y * y + weight.z * z;
}

AmbientLight ambient_light(vec3 p, vec3 n, bool lightmapped) {
    AmbientLight light;
    light.specular = view.ambient.rgb;
    light.diffuse = lightmapped && view.ambient.w < 0.5 ? vec3(0.0) : view.ambient.rgb;
    if (view.volume_params.z < 0.5 || (lightmapped && view.volume_params.y < 0.5)) {
        return light;
    }
    vec3 cube_position = (view.volume_from_world * vec4(p, 1.0)).xyz;
    float weight = volume_weight(cube_position);
    if (weight > 0.0) {
        vec3 volume = volume_irradiance(cube_position, n) * view.volume_params.x;
        light.diffuse = mix(light.diffuse, volume, weight);
        light.specular = mix(light.specular, volume, weight);
    }
    return light;
}

// Cubic B-spline filtering from four bilinear lookups: smooth light across the texels of a
// low-resolution lightmap.
vec3 bicubic(sampler2D image, vec2 uv) {
    vec2 size = vec2(textureSize(image, 0));
    vec2 texel = uv * size - 0.5;
    vec2 f = fract(texel);
    vec2 start = texel - f;
    vec2 f2 = f * f, f3 = f2 * f;
    vec2 w0 = (-f3 + 3.0 * f2 - 3.0 * f + 1.0) / 6.0;
    vec2 w1 = (3.0 * f3 - 6.0 * f2 + 4.0) / 6.0;
    vec2 w2 = (-3.0 * f3 + 3.0 * f2 + 3.0 * f + 1.0) / 6.0;
    vec2 w3 = f3 / 6.0;
    vec2 g0 = w0 + w1, g1 = w2 + w3;
    vec2 near_corner = (start - 0.5 + w1 / g0) / size;
    vec2 far_corner = (start + 1.5 + w3 / g1) / size;
    return g0.y * (g0.x * texture(image, near_corner).rgb + g1.x * texture(image, vec2(far_corner.x, near_corner.y)).rgb) +
           g1.y * (g0.x * texture(image, vec2(near_corner.x, far_corner.y)).rgb + g1.x * texture(image, far_corner).rgb);
}

// The lightmap's light at `uv`.
vec3 lightmap_light(vec2 uv, bool smooth_filter) {
    return smooth_filter ? bicubic(lightmap_texture, uv) : texture(lightmap_texture, uv).rgb;
}
