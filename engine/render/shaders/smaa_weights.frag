#version 450
// Morphological anti-aliasing, step 2: for every edge, the distance to its ends along the line
// and whether the line turns up or down there give the edge's shape; the area the ideal line
// cuts from each pixel becomes its blending weight. Computed directly instead of from a table.
//   input0 the edges (the view's size); p[1].zw the view's size; p[2] x search steps
//   out: r/g weights of the pixel above/below a horizontal edge, b/a left/right of a vertical one
#include "post_common.glsl"

// The edges of the pixel `at`, kept inside the view (exact reads: the edges are per pixel).
vec2 edge_at(ivec2 at) { return texelFetch(input0, clamp(at, ivec2(0), ivec2(params.p[1].zw) - 1), 0).rg; }

// Steps along `dir` while the edge (component `c`) continues, up to `steps`.
float distance_along(ivec2 at, ivec2 dir, int c, int steps) {
    float d = 0.0;
    for (int i = 1; i <= steps; ++i) {
        if (edge_at(at + dir * i)[c] < 0.5) {
            break;
        }
        d = float(i);
    }
    return d;
}

// The area under an ideal line through an edge of `length` pixels between the ends' crossing
// kinds (-1 turns one way, +1 the other, 0 none), for the pixel `distance` from the near end.
float shape_area(float distance, float length, float near_kind, float far_kind) {
    float total = length + 1.0;
    float x = distance + 0.5;
    if (near_kind != 0.0 && (far_kind == 0.0 || far_kind != near_kind)) {
        // The line starts at the near end: a triangle rising to the middle (L or Z shape).
        float extent = far_kind == 0.0 ? total : total * 0.5;
        return x < extent ? 0.5 * (1.0 - x / extent) * near_kind : 0.0;
    }
    if (far_kind != 0.0 && near_kind == 0.0) {
        float extent = total;
        float y = total - x;
        return y < extent ? 0.5 * (1.0 - y / extent) * far_kind : 0.0;
    }
    if (near_kind != 0.0 && far_kind == near_kind) {
        // A U shape: both ends turn the same way; the line is a tent.
        float half_len = total * 0.5;
        return 0.5 * (1.0 - min(x, total - x) / half_len) * near_kind;
    }
    return 0.0;
}

// Weights for the edge on side `c` (0 left/vertical, 1 top/horizontal) of this pixel.
vec2 weights_for(ivec2 at, int c, int steps) {
    ivec2 along = c == 1 ? ivec2(1, 0) : ivec2(0, 1);
    ivec2 across = c == 1 ? ivec2(0, 1) : ivec2(1, 0);
    float back = distance_along(at, -along, c, steps);
    float ahead = distance_along(at, along, c, steps);
    // Crossing edges at each end: which side of the line the perpendicular edge lies on.
    int other = 1 - c;
    ivec2 start = at - along * int(back);
    ivec2 end = at + along * int(ahead);
    float near_kind = edge_at(start)[other] > 0.5 ? -1.0 : (edge_at(start - across)[other] > 0.5 ? 1.0 : 0.0);
    ivec2 past = end + along;
    float far_kind = edge_at(past)[other] > 0.5 ? -1.0 : (edge_at(past - across)[other] > 0.5 ? 1.0 : 0.0);
    float area = shape_area(back, back + ahead, near_kind, far_kind);
    // Positive areas pull colour from the far side of the edge into this pixel, negative the other way.
    return vec2(max(area, 0.0), max(-area, 0.0));
}

void main() {
    int steps = int(control(2).x + 0.5);
    ivec2 here = view_pixel();
    vec2 e = edge_at(here);
    vec4 weights = vec4(0.0);
    if (e.g > 0.5) {
        weights.rg = weights_for(here, 1, steps);
    }
    if (e.r > 0.5) {
        weights.ba = weights_for(here, 0, steps);
    }
    out_color = weights;
}
