#pragma once
// The pointer on the screens' hit areas: clicks become `NguiClick`, a pressed slider follows the
// cursor and writes `NguiSlider`, presses play the layout's press moves, shown and hidden nodes
// and button colours, other hit areas light up faintly, and BKFR_PRESS holds named hit areas
// pressed. While a window's cursor is grabbed the screens ignore the pointer; only slider
// dragging goes on.

#include "engine/app/system.hpp"
#include "engine/ecs/world.hpp"

namespace brickfire::ngui {

// Whether some window's cursor is confined or locked.
bool cursor_grabbed(engine::ecs::World& world);

void auto_press(engine::app::Sys& sys);
void highlight_hits(engine::app::Sys& sys);
void button_feedback(engine::app::Sys& sys);
void emit_clicks(engine::app::Sys& sys);
void drag_sliders(engine::app::Sys& sys);

}  // namespace brickfire::ngui
