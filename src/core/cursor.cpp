/*
 * Gives the primary window a picture cursor sized to its height, and hides and locks the cursor
 * when the player clicks into play. One system starts loading the picture and stores its handle as
 * a resource; update_cursor looks that handle up each time it runs until the image is there,
 * box-filters it to the wanted size and attaches the result to the window entity. The size last
 * applied is kept in system-local state, so the filtering runs only when the size changes.
 */
#include "src/core/cursor.hpp"

#include <algorithm>
#include <cmath>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"
#include "engine/base/numeric.hpp"
#include "engine/window/input.hpp"
#include "engine/window/window.hpp"
#include "src/combat/player.hpp"
#include "src/core/app_resources.hpp"
#include "src/core/env.hpp"
#include "src/match/pause.hpp"
#include "src/match/results.hpp"
#include "src/ui/ngui.hpp"

namespace brickfire::cursor {

namespace {

using engine::window::PrimaryWindow;
using engine::window::Window;

// The installed game draws its 36-pixel cursor on a 720-pixel-high screen.
constexpr float cursor_pixels_at_720 = 36.266666f;
// Bounds for cursor_size; the lower one also means that a size is never 0, which block_range
// divides by.
constexpr uint32_t smallest_cursor = 16;
constexpr uint32_t largest_cursor = 128;

// The only primary window, or none when there is none or several.
template <typename... Terms>
auto single_primary_window(engine::Sys& sys) {
    return sys.query<Terms..., engine::ecs::With<PrimaryWindow>>().single();
}

// One destination pixel from the source block [x0, x1) x [y0, y1).
void filter_block(const std::vector<uint8_t>& rgba, uint64_t width, uint64_t x0, uint64_t x1, uint64_t y0, uint64_t y1,
                  uint8_t* out) {
    // Colours are summed times their alpha, so transparent pixels don't darken the edges. One
    // opaque red pixel and one transparent black one give red 255*255/255 = 255 and alpha 255/2 =
    // 127.
    uint64_t sum[4] = {0, 0, 0, 0};
    uint64_t count = 0;
    for (uint64_t y = y0; y < y1; ++y) {
        for (uint64_t x = x0; x < x1; ++x) {
            const uint8_t* p = &rgba[(y * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                sum[c] += uint64_t{p[c]} * p[3];
            }
            sum[3] += p[3];
            ++count;
        }
    }
    // Also guards the division below, as the colour sums are divided by the alpha sum. An empty
    // block ends here too.
    if (sum[3] == 0) {
        return;  // transparent black, as zero-filled
    }
    for (int c = 0; c < 3; ++c) {
        out[c] = static_cast<uint8_t>(sum[c] / sum[3]);
    }
    out[3] = static_cast<uint8_t>(sum[3] / std::max<uint64_t>(count, 1));
}

// Source range [first, last) of destination index `i` along an axis of `source` pixels.
std::pair<uint64_t, uint64_t> block_range(uint64_t i, uint64_t source, uint64_t size) {
    // 64 source pixels onto 36: index 0 takes [0, 1), index 1 takes [1, 3) and index 35 takes [62,
    // 64), so blocks meet without gaps. With 16 source pixels, indices 0 and 1 both take [0, 1).
    // The 64-bit type keeps the products from overflowing.
    const uint64_t first = i * source / size;
    // Upscaling: every destination pixel takes at least one source pixel.
    const uint64_t last = std::min(std::max(first + 1, (i + 1) * source / size), source);
    return {first, last};
}

}  // namespace

uint32_t cursor_size(float logical_height) {
    // A height of 1080 gives 54.4, rounded to 54; 300 gives 15, raised to 16.
    const float scaled = std::round(logical_height * cursor_pixels_at_720 / 720.0f);
    return std::clamp(engine::saturating_cast<uint32_t>(scaled), smallest_cursor, largest_cursor);
}

std::vector<uint8_t> box_filter(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, uint32_t size) {
    // Zero-filled on purpose: filter_block leaves fully transparent pixels untouched.
    std::vector<uint8_t> out(size_t{size} * size * 4, 0);
    for (uint32_t y = 0; y < size; ++y) {
        const auto [y0, y1] = block_range(y, height, size);
        for (uint32_t x = 0; x < size; ++x) {
            const auto [x0, x1] = block_range(x, width, size);
            // The picture is stretched to a square: each axis is scaled on its own, whatever the
            // source's proportions.
            filter_block(rgba, width, x0, x1, y0, y1, &out[(size_t{y} * size + x) * 4]);
        }
    }
    return out;
}

void spawn_gamepad_cursor(engine::Sys& sys) {
    const std::string& data_dir = sys.res<DataDir>().path;
    auto& server = sys.res_mut<engine::asset::AssetServer>();
    const std::string path = ngui::resolve_texture_path(data_dir, "cursor", "GamepadCursor");
    sys.commands().insert_resource(GamepadCursorImage{server.load<engine::asset::Image>(path)});
}

void update_cursor(engine::Sys& sys) {
    if (env::is_set("BKFR_PLAIN_CURSOR")) {
        return;
    }
    // Either may be absent, for example before spawn_gamepad_cursor's insert has taken effect; the
    // system then simply does nothing this time.
    const auto* picture = sys.resource<GamepadCursorImage>();
    const auto window = single_primary_window<Window>(sys);
    if (picture == nullptr || !window) {
        return;
    }
    const auto [entity, window_state] = *window;
    // Physical pixels divided by the scale factor give the logical height: 1440 at a factor of 2
    // counts as 720 and gives 36.
    const uint32_t size = cursor_size(static_cast<float>(window_state.physical_size.y) / window_state.scale_factor());
    uint32_t& applied_size = sys.local<uint32_t>();
    if (size == applied_size) {
        return;
    }
    const auto* images = sys.resource<engine::asset::Assets<engine::asset::Image>>();
    const engine::asset::Image* image = images ? images->get(picture->handle) : nullptr;
    // Not loaded yet: the next frame tries again. Not 8-bit RGBA: never used.
    if (image == nullptr || image->format != engine::asset::ImageFormat::Rgba8 ||
        image->bytes.size() < uint64_t{image->width} * image->height * 4) {
        return;
    }
    // Recorded only once the image has passed the checks above; set any earlier, the size test
    // would stop the retries while the picture is still loading.
    applied_size = size;
    // The point passed with the pixels is the middle of the picture: (18, 18) for size 36.
    engine::window::CursorImage cursor{size, size, box_filter(image->bytes, image->width, image->height, size),
                                       glm::ivec2(static_cast<int>(size / 2))};
    sys.commands().insert(entity, engine::window::CustomCursor{std::move(cursor)});
}

void lock_cursor_on_click(engine::Sys& sys) {
    const auto& buttons = sys.res<engine::window::ButtonInput<engine::window::MouseButton>>();
    const bool paused = sys.res<pause::Paused>().value;
    const auto* match_over = sys.resource<results::MatchOver>();
    const auto* vitals = sys.resource<combat::PlayerVitals>();
    // Paused must exist, but a missing MatchOver or PlayerVitals doesn't block the click: it
    // counts as a match still running or a living player.
    if (paused || (match_over && match_over->value) || (vitals && vitals->health <= 0.0f)) {
        return;
    }
    if (!buttons.just_pressed(engine::window::MouseButton::left())) {
        return;
    }
    // Mutable access is asked for only after a click has passed the tests.
    if (auto window = single_primary_window<engine::ecs::Mut<Window>>(sys)) {
        Window& state = std::get<1>(*window);
        state.cursor.visible = false;
        state.cursor.grab = engine::window::CursorGrab::Locked;
    }
}

}  // namespace brickfire::cursor
