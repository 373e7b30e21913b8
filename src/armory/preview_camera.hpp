#pragma once
// The marker of the armory preview's camera, which draws into an image; effects face it when
// there is no player camera, and game-wide camera settings leave it alone.

namespace brickfire::armory {

// The render-to-image camera of the armory preview.
struct PreviewCamera {};

}  // namespace brickfire::armory
