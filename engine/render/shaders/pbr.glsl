// The standard material: metallic-roughness PBR with punctual light, and ambient light from the
// view's ambient colour, the irradiance volume and the mesh's lightmap. Compiled twice:
// with SHADOWS defined for views that have shadow maps, without for the others (CPU devices run
// both sides of a branch, so an unused shadow lookup would still cost).

layout(location = 0) in vec3 in_world_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec2 in_uv0;
layout(location = 4) in vec4 in_tangent;
layout(location = 5) in vec4 in_color;
layout(location = 6) in vec2 in_lightmap_uv;
layout(location = 7) flat in uint in_lightmap_sampling;  // 0 none, 1 bilinear, 2 bicubic

#include "view.glsl"

layout(std140, set = 1, binding = 0) uniform Material {
    vec4 base_color;
    vec4 emissive;
    vec4 params0;  // metallic, roughness, alpha cutoff, normal scale
    vec4 params1;  // occlusion strength, unlit, double-sided, alpha mode
    vec4 uv_transform[3];
    vec4 params2;  // fog enabled, reflectance, lightmap exposure
} material;

layout(set = 1, binding = 1) uniform sampler2D base_color_texture;
layout(set = 1, binding = 2) uniform sampler2D emissive_texture;
layout(set = 1, binding = 3) uniform sampler2D metallic_roughness_texture;
layout(set = 1, binding = 4) uniform sampler2D normal_map_texture;
layout(set = 1, binding = 5) uniform sampler2D occlusion_texture;
layout(set = 1, binding = 6) uniform sampler2D lightmap_texture;
layout(set = 1, binding = 7) uniform sampler3D irradiance_volume;

#include "baked_light.glsl"

#ifdef SHADOWS
// Depth maps of the view's shadowed lights, one layer each; reversed Z: a point is lit when it
// is at least as near to the light as the stored depth.
layout(set = 0, binding = 3) uniform sampler2DArrayShadow shadow_maps;
#endif

layout(location = 0) out vec4 out_color;

const float PI = 3.14159265;
const uint MASK = 1u, PREMULTIPLIED = 3u, ADD = 4u, MULTIPLY = 5u;

float distribution_ggx(float n_dot_h, float roughness) {
    float a2 = roughness * roughness * roughness * roughness;
    float d = n_dot_h * n_dot_h * (a2 - 1.0) + 1.0;
    return a2 / (PI * d * d);
}

float visibility_smith(float n_dot_v, float n_dot_l, float roughness) {
    float a2 = roughness * roughness * roughness * roughness;
    float gv = n_dot_l * sqrt(n_dot_v * n_dot_v * (1.0 - a2) + a2);
    float gl = n_dot_v * sqrt(n_dot_l * n_dot_l * (1.0 - a2) + a2);
    return 0.5 / max(gv + gl, 1e-5);
}

vec3 fresnel_schlick(float v_dot_h, vec3 f0) {
    return f0 + (1.0 - f0) * pow(1.0 - v_dot_h, 5.0);
}

// Windowed inverse-square falloff reaching zero at `range`.
float falloff(float distance_squared, float range) {
    float ratio = distance_squared / max(range * range, 1e-4);
    float window = clamp(1.0 - ratio * ratio, 0.0, 1.0);
    return window * window / max(distance_squared, 1e-4);
}

vec3 surface_normal(vec2 uv) {
    vec3 n = normalize(in_normal);
    if (material.params1.z > 0.5 && !gl_FrontFacing) {
        n = -n;
    }
    vec3 t = in_tangent.xyz;
    if (dot(t, t) > 1e-8) {
        t = normalize(t - n * dot(n, t));
        vec3 b = cross(n, t) * (in_tangent.w < 0.0 ? -1.0 : 1.0);
        vec3 m = texture(normal_map_texture, uv).xyz * 2.0 - 1.0;
        m.xy *= material.params0.w;
        n = normalize(mat3(t, b, n) * m);
    }
    return n;
}

#ifdef SHADOWS
// 1 where the light reaches `p`, 0 in shadow (2x2 filtered by the comparison sampler).
float shadow_factor(Light light, vec3 p, vec3 n, vec3 l) {
    float layer = light.shadow.x;
    if (layer < 0.0) {
        return 1.0;
    }
    vec3 biased = p + l * light.shadow.y + n * light.shadow.z;
    vec4 clip = view.shadow_view_projections[int(layer + 0.5)] * vec4(biased, 1.0);
    vec3 ndc = clip.xyz / clip.w;
    vec2 uv = ndc.xy * 0.5 + 0.5;
    if (clip.w <= 0.0 || any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))) || ndc.z > 1.0) {
        return 1.0;  // outside the map: nothing there casts
    }
    return texture(shadow_maps, vec4(uv, layer, max(ndc.z, 0.0)));
}
#endif

vec3 light_contribution(uint i, vec3 p, vec3 n, vec3 v, vec3 diffuse, vec3 f0, float roughness) {
    Light light = view.lights[i];
    uint kind = uint(light.color_kind.w + 0.5);
    vec3 l;
    float attenuation = 1.0;
    if (kind == 0u) {
        l = -light.direction_radius.xyz;
    } else {
        vec3 to_light = light.position_range.xyz - p;
        float d2 = dot(to_light, to_light);
        l = to_light * inversesqrt(max(d2, 1e-8));
        attenuation = falloff(d2, light.position_range.w);
        if (kind == 2u) {
            float cos_angle = dot(-l, light.direction_radius.xyz);
            attenuation *= smoothstep(light.spot.y, max(light.spot.x, light.spot.y + 1e-4), cos_angle);
        }
    }
    float n_dot_l = clamp(dot(n, l), 0.0, 1.0);
    if (n_dot_l <= 0.0 || attenuation <= 0.0) {
        return vec3(0.0);
    }
#ifdef SHADOWS
    attenuation *= shadow_factor(light, p, n, l);
#endif
    vec3 h = normalize(l + v);
    float n_dot_v = max(dot(n, v), 1e-4);
    vec3 f = fresnel_schlick(clamp(dot(v, h), 0.0, 1.0), f0);
    vec3 specular = distribution_ggx(clamp(dot(n, h), 0.0, 1.0), roughness) *
                    visibility_smith(n_dot_v, n_dot_l, roughness) * f;
    vec3 diffuse_term = (1.0 - f) * diffuse / PI;
    return (diffuse_term + specular) * light.color_kind.rgb * attenuation * n_dot_l;
}

vec4 finish(vec3 color, float alpha) {
    if (material.params2.x > 0.5) {
        color = fogged(color, in_world_position);
    }
    uint mode = uint(material.params1.w + 0.5);
    if (mode == ADD) {
        return vec4(color * alpha, alpha);
    }
    if (mode == MULTIPLY) {
        return vec4(mix(vec3(1.0), color, alpha), alpha);
    }
    if (mode == 0u || mode == MASK) {
        return vec4(color, 1.0);
    }
    return vec4(color, alpha);
}

void main() {
    vec2 uv = (mat3(material.uv_transform[0].xyz, material.uv_transform[1].xyz, material.uv_transform[2].xyz) *
               vec3(in_uv0, 1.0)).xy;
    vec4 base = material.base_color * texture(base_color_texture, uv) * in_color;
    if (uint(material.params1.w + 0.5) == MASK && base.a < material.params0.z) {
        discard;
    }
    if (material.params1.y > 0.5) {
        // Unlit colours are display values: no exposure, no tone mapping.
        out_color = finish(base.rgb, base.a);
        return;
    }
    vec4 mr = texture(metallic_roughness_texture, uv);
    float metallic = clamp(material.params0.x * mr.b, 0.0, 1.0);
    float roughness = clamp(material.params0.y * mr.g, 0.045, 1.0);
    vec3 n = surface_normal(uv);
    vec3 v = normalize(view.camera_position.xyz - in_world_position);
    vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
    vec3 diffuse = base.rgb * (1.0 - metallic);
    vec3 color = vec3(0.0);
    bool lightmapped = in_lightmap_sampling != 0u;
    uint count = uint(view.params.z + 0.5);
    for (uint i = 0u; i < count; ++i) {
        // Light already baked into the lightmap adds only its highlights.
        bool baked = lightmapped && view.lights[i].spot.z < 0.5;
        color += light_contribution(i, in_world_position, n, v, baked ? vec3(0.0) : diffuse, f0, roughness);
    }
    float occlusion = mix(1.0, texture(occlusion_texture, uv).r, material.params1.x);
    AmbientLight ambient = ambient_light(in_world_position, n, lightmapped);
    color += (diffuse * ambient.diffuse + f0 * 0.25 * ambient.specular) * occlusion;
    if (lightmapped) {
        color += diffuse * lightmap_light(in_lightmap_uv, in_lightmap_sampling == 2u) * material.params2.z;
    }
    color += material.emissive.rgb * texture(emissive_texture, uv).rgb;
    out_color = finish(to_display(color), base.a);
}
