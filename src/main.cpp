#include "engine/base/log.hpp"

int main() {
    engine::log::get("brickfire")->info("brickfire: the game's scenes are not built yet");
    return 0;
}
