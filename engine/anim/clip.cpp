#include "engine/anim/clip.hpp"

#include <algorithm>
#include <cmath>

namespace engine::anim {
namespace {

// Keys a curve's values can serve: a cubic key needs three values.
template <typename T>
size_t usable_keys(const Curve<T>& curve) {
    const size_t per_key = curve.interpolation == Interpolation::CubicSpline ? 3 : 1;
    return std::min(curve.times.size(), curve.values.size() / per_key);
}

template <typename T>
const T& key_value(const Curve<T>& curve, size_t key) {
    return curve.interpolation == Interpolation::CubicSpline ? curve.values[3 * key + 1] : curve.values[key];
}

// Hermite spline between keys k and k+1 at fraction s of the segment of length `span` seconds.
template <typename T>
T cubic(const Curve<T>& curve, size_t k, float s, float span) {
    const T& from = curve.values[3 * k + 1];
    const T out_tangent = curve.values[3 * k + 2] * span;
    const T& to = curve.values[3 * (k + 1) + 1];
    const T in_tangent = curve.values[3 * (k + 1)] * span;
    const float s2 = s * s;
    const float s3 = s2 * s;
    return from * (2.0f * s3 - 3.0f * s2 + 1.0f) + out_tangent * (s3 - 2.0f * s2 + s) + to * (-2.0f * s3 + 3.0f * s2) +
           in_tangent * (s3 - s2);
}

glm::vec3 blend(const glm::vec3& a, const glm::vec3& b, float s) { return a + (b - a) * s; }

// Spherical interpolation along the shorter arc; nearly equal rotations interpolate linearly,
// where the spherical formula would divide by almost zero.
glm::quat blend(const glm::quat& a, glm::quat b, float s) {
    float cosine = glm::dot(a, b);
    if (cosine < 0.0f) {
        b = -b;
        cosine = -cosine;
    }
    if (cosine > 0.9995f) {
        return glm::normalize(a * (1.0f - s) + b * s);
    }
    const float angle = std::acos(cosine);
    const float inverse_sine = 1.0f / std::sin(angle);
    return a * (std::sin((1.0f - s) * angle) * inverse_sine) + b * (std::sin(s * angle) * inverse_sine);
}

// Cubic splines overshoot the unit sphere: their rotations are normalised.
glm::vec3 finish_cubic(const glm::vec3& v) { return v; }
glm::quat finish_cubic(const glm::quat& q) {
    const float length = glm::length(q);
    return length > 0.0f && std::isfinite(length) ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

// The key k with times[k] <= time < times[k + 1], for a time inside the keys; `hint` first.
size_t find_segment(const std::vector<float>& times, size_t keys, float time, uint32_t* hint) {
    if (hint != nullptr && *hint + 1 < keys && times[*hint] <= time && time < times[*hint + 1]) {
        return *hint;
    }
    const auto end = times.begin() + static_cast<std::ptrdiff_t>(keys);
    const auto after = static_cast<size_t>(std::upper_bound(times.begin(), end, time) - times.begin());
    // Clamped, so that keys out of order cannot lead outside the values.
    const size_t k = std::min(std::max<size_t>(after, 1) - 1, keys - 2);
    if (hint != nullptr) {
        *hint = static_cast<uint32_t>(k);
    }
    return k;
}

template <typename T>
std::optional<T> sample_curve(const Curve<T>& curve, float time, uint32_t* segment) {
    const size_t keys = usable_keys(curve);
    if (keys == 0) {
        return std::nullopt;
    }
    // NaN time compares false everywhere: it is held at the first key.
    if (keys == 1 || !(time > curve.times.front())) {
        return key_value(curve, 0);
    }
    if (time >= curve.times[keys - 1]) {
        return key_value(curve, keys - 1);
    }
    const size_t k = find_segment(curve.times, keys, time, segment);
    const float span = curve.times[k + 1] - curve.times[k];
    const float s = span > 0.0f ? (time - curve.times[k]) / span : 0.0f;
    switch (curve.interpolation) {
        case Interpolation::Step: return curve.values[k];
        case Interpolation::Linear: return blend(curve.values[k], curve.values[k + 1], s);
        case Interpolation::CubicSpline: return finish_cubic(cubic(curve, k, s, span));
    }
    return std::nullopt;
}

}  // namespace

std::optional<glm::vec3> sample(const Curve<glm::vec3>& curve, float time, uint32_t* segment) {
    return sample_curve(curve, time, segment);
}
std::optional<glm::quat> sample(const Curve<glm::quat>& curve, float time, uint32_t* segment) {
    return sample_curve(curve, time, segment);
}

}  // namespace engine::anim
