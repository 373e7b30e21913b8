// Per-entity data of the mesh shaders (set 0, bindings 1 and 2): placement and skin.

layout(std430, set = 0, binding = 1) readonly buffer Joints {
    mat4 joint_matrices[];
};

// One entry per drawn entity; consecutive entities with the same mesh and material are drawn
// as instances of one draw.
struct Instance {
    mat4 model;
    uvec4 params;        // x first joint, y joint count (0: rigid), z lightmap sampling
    vec4 lightmap_rect;  // xy min, zw max corner of the entity's rectangle in its lightmap
};
layout(std430, set = 0, binding = 2) readonly buffer Instances {
    Instance instances[];
};

// Object to world: the instance's model matrix, or its joints blended by the vertex weights.
mat4 instance_model(uvec4 joints, vec4 weights) {
    Instance instance = instances[gl_InstanceIndex];
    if (instance.params.y == 0u) {
        return instance.model;
    }
    uint base = instance.params.x;
    return weights.x * joint_matrices[base + joints.x] + weights.y * joint_matrices[base + joints.y] +
           weights.z * joint_matrices[base + joints.z] + weights.w * joint_matrices[base + joints.w];
}
