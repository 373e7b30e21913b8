// libFuzzer target for the body animation file: any bytes are read the way the game reads
// "characters/player_body/anims.json", and whatever controller and clips come out are played by an
// animator over every bone the clips name, with parameters set to ordinary and non-finite values.
// No input may crash, run away, or give a bone a pose that is not finite.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "src/animation/animator.hpp"
#include "src/animation/animator_pose.hpp"
#include "src/core/json_value.hpp"

namespace {

using namespace brickfire;
using namespace brickfire::animator;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr std::array<float, 6> param_values = {0.0f, 0.5f, -1.0f, 1e30f, inf, std::numeric_limits<float>::quiet_NaN()};

// Every name a condition or a blend axis reads gets a value, picked by `seed`; condition names
// are also set as triggers.
void set_every_param(Animator& animator, const ControllerDef& controller, size_t seed) {
    size_t next = seed;
    const auto set = [&](const std::optional<std::string>& name) {
        if (name) set_param(animator, *name, param_values[next++ % param_values.size()]);
    };
    const auto set_conditions = [&](const std::vector<Transition>& transitions) {
        for (const Transition& transition : transitions) {
            for (const Condition& condition : transition.conditions) {
                set(condition.param);
                if (condition.param && next % 2 == 0) set_trigger(animator, *condition.param);
            }
        }
    };
    for (const Machine& machine : controller.state_machines) {
        set_conditions(machine.any_state);
        for (const State& state : machine.states) {
            set_conditions(state.transitions);
            set(state.speed_param);
            for (const Node& node : state.tree) {
                set(node.x);
                set(node.y);
            }
        }
    }
}

bool finite(const BonePose& pose) {
    return std::isfinite(pose.rotation.x) && std::isfinite(pose.rotation.y) && std::isfinite(pose.rotation.z) &&
           std::isfinite(pose.rotation.w) && std::isfinite(pose.translation.x) && std::isfinite(pose.translation.y) &&
           std::isfinite(pose.translation.z);
}

void play(const AnimLibrary& library, size_t seed) {
    Animator animator;
    uint32_t index = 1;
    for (const std::string_view path : library.track_paths()) {
        const engine::ecs::Entity bone{index, 1};
        animator.bones.insert_or_assign(std::string(path), bone);
        if (index % 2 == 1) {
            animator.rest.insert_or_assign(bone,
                                           BonePose{glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(0.0f, 0.25f, 0.0f)});
        }
        ++index;
    }
    set_every_param(animator, library.controller, seed);
    Pose pose;
    for (const float dt : {0.1f, 0.016f, 1e-7f, 3.0f, 0.25f}) {
        step_animator(animator, library, dt);
        evaluate_animator_layers(animator, library, pose);
        for (const PoseEntry& entry : pose.entries) {
            if (!finite(entry.pose)) std::abort();
        }
        (void)current_state_name(animator, library);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::Result<json::Value> file = json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!file || file->kind != json::Kind::Object) return 0;
    json::Value controller_value;
    for (const json::Member& member : file->members) {
        if (member.key == "_controller") controller_value = member.value;
    }
    engine::Result<ControllerDef> controller = read_controller_def(std::move(controller_value));
    if (!controller) return 0;
    const AnimLibrary library(std::move(controller).value(), read_clip_map(std::move(file->members)));
    play(library, size);
    return 0;
}
