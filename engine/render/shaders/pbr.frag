#version 450
#include "pbr.glsl"
