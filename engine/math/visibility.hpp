#pragma once
// Whether entities are drawn. Each entity says what it wants (`Visibility`); propagation works
// out what that means under its parents (`InheritedVisibility`); the renderer decides per view
// (`ViewVisibility`).

#include <cstdint>

namespace engine::math {

// Inherited follows the parent (a root counts as visible); Hidden hides the entity and every
// descendant that inherits; Visible shows the entity whatever its parents say.
enum class Visibility : uint8_t { Inherited, Hidden, Visible };

// The result of visibility propagation for this frame. Written by propagation only.
struct InheritedVisibility {
    bool visible = true;
};

// Whether some view drew the entity; written by the renderer, false until it does.
struct ViewVisibility {
    bool visible = false;
};

}  // namespace engine::math
