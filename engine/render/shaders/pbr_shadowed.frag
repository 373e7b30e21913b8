#version 450
#define SHADOWS 1
#include "pbr.glsl"
