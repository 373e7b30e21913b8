#pragma once
// Markers of the cameras that effects face: the first-person camera of a game and the armory's
// preview camera. Their owners put them on their camera entities.

namespace brickfire::combat {

// The first-person player camera.
struct PlayerCamera {
    float fly_speed = 10.0f;           // m/s in free flight
    float look_sensitivity = 0.0025f;  // radians per unit of mouse motion
};

}  // namespace brickfire::combat

namespace brickfire::armory {

// The render-to-image camera of the armory preview.
struct PreviewCamera {};

}  // namespace brickfire::armory
