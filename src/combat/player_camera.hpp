#pragma once
// The marker of the first-person player camera. The player puts it on the game's camera; effects
// (sky, particles, lighting, the listener) face the camera that carries it.

namespace brickfire::combat {

// The first-person player camera.
struct PlayerCamera {
    float fly_speed = 10.0f;           // m/s in free flight
    float look_sensitivity = 0.0025f;  // radians per unit of mouse motion
};

}  // namespace brickfire::combat
