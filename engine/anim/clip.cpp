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
glm::quat blend(const glm::quat& a, const glm::quat& b, float s) { return glm::slerp(a, b, s); }

glm::vec3 finish(const glm::vec3& v) { return v; }
glm::quat finish(const glm::quat& q) {
    const float length = glm::length(q);
    return length > 0.0f && std::isfinite(length) ? q / length : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}

template <typename T>
std::optional<T> sample_curve(const Curve<T>& curve, float time) {
    const size_t keys = usable_keys(curve);
    if (keys == 0) {
        return std::nullopt;
    }
    const auto end = curve.times.begin() + static_cast<std::ptrdiff_t>(keys);
    // NaN time compares false everywhere: it is held at the first key.
    if (keys == 1 || !(time > curve.times.front())) {
        return finish(key_value(curve, 0));
    }
    if (time >= curve.times[keys - 1]) {
        return finish(key_value(curve, keys - 1));
    }
    // Clamped, so that keys out of order cannot lead outside the values.
    const auto after = static_cast<size_t>(std::upper_bound(curve.times.begin(), end, time) - curve.times.begin());
    const size_t k = std::min(std::max<size_t>(after, 1) - 1, keys - 2);
    const float span = curve.times[k + 1] - curve.times[k];
    const float s = span > 0.0f ? (time - curve.times[k]) / span : 0.0f;
    switch (curve.interpolation) {
        case Interpolation::Step:
            return finish(curve.values[k]);
        case Interpolation::Linear:
            return finish(blend(curve.values[k], curve.values[k + 1], s));
        case Interpolation::CubicSpline:
            return finish(cubic(curve, k, s, span));
    }
    return std::nullopt;
}

}  // namespace

std::optional<glm::vec3> sample(const Curve<glm::vec3>& curve, float time) { return sample_curve(curve, time); }
std::optional<glm::quat> sample(const Curve<glm::quat>& curve, float time) { return sample_curve(curve, time); }

}  // namespace engine::anim
