#pragma once
// Rebuilding loaded screens as engine UI entities: one visual entity per drawable widget and one
// hit area per clickable node, children of the screen's root entity, laid out in the screen's
// virtual frame. A screen is rebuilt when it is dirty or the window changed size; entities are
// kept across rebuilds and updated in place.

#include <cstdint>

#include "engine/app/system.hpp"
#include "engine/ecs/entity.hpp"

namespace brickfire::ngui {

// Marks every visual entity and glyph quad of a rebuilt screen.
struct Glyphs {};

// A hit area: the screen's root entity and the index of the clickable node.
struct Hit {
    engine::ecs::Entity screen;
    uint64_t node = 0;
};

// BKFR_TRACE, BKFR_TRACE_NGUI and BKFR_TRACE_HITS add information lines about each rebuild.
void build_ngui_screens(engine::app::Sys& sys);

}  // namespace brickfire::ngui
