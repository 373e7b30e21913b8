// The layers' state machines: transitions, crossfades and the advance of state times.

#include <cmath>
#include <optional>
#include <string>

#include "src/animation/animator.hpp"
#include "src/animation/animator_blend.hpp"
#include "src/animation/animator_math.hpp"

namespace brickfire::animator {

namespace {

constexpr float equal_tolerance = 0.0001f;
// Lower bound of `state_duration`, which `time_advance` divides by.
constexpr float min_state_duration = 0.001f;  // seconds

// A parameter that was not set reads as 0, so conditions on it are still evaluated.
float param_value(const Animator& animator, std::string_view name) {
    const auto found = animator.params.find(name);
    return found == animator.params.end() ? 0.0f : found->second;
}

bool condition_holds(const Animator& animator, const Condition& condition) {
    // An incomplete condition does not block its transition.
    if (!condition.param || !condition.mode) {
        return true;
    }
    const std::string& mode = *condition.mode;
    const float v = param_value(animator, *condition.param);
    // Triggers and parameters are looked up under the same name: "if" holds when either is set,
    // and "if_not" needs both to be clear.
    const bool triggered = animator.triggers.contains(*condition.param);
    if (mode == "if") return triggered || v != 0.0f;
    if (mode == "if_not") return v == 0.0f && !triggered;
    if (mode == "less") return v < condition.threshold;
    if (mode == "greater") return v > condition.threshold;
    // With threshold 2, a value of 2.00005 counts as equal and 2.001 does not.
    if (mode == "equals") return std::fabs(v - condition.threshold) < equal_tolerance;
    if (mode == "not_equal") return std::fabs(v - condition.threshold) >= equal_tolerance;
    // A mode not listed above counts as met.
    return true;
}

// The first state of that name wins when names repeat.
std::optional<uint64_t> find_state(const Machine& machine, const std::string& name) {
    for (uint64_t i = 0; i < machine.states.size(); ++i) {
        if (machine.states[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

// Falls back to index 0 even when the machine has no states, so the index must be checked against
// `states` before use.
uint64_t default_state(const Machine& machine) { return find_state(machine, machine.default_state).value_or(0); }

// The state a transition leads to: its target, else the machine's default, else the first.
uint64_t target_state(const Machine& machine, const Transition& transition) {
    if (transition.to) {
        if (const auto target = find_state(machine, *transition.to)) {
            return *target;
        }
    }
    return default_state(machine);
}

// 1 without a speed parameter; else that parameter, 0 (time stands still) when it is not set.
float speed_multiplier(const Animator& animator, const State& state) {
    return state.speed_param ? param_value(animator, *state.speed_param) : 1.0f;
}

// How far a state's normalized time moves in dt seconds.
float time_advance(const Animator& animator, const AnimLibrary& library, const State& state, float dt) {
    // Normalized time, where 1 is one run through the state: speed 2, a step of 0.1 s and a
    // duration of 4 s advance it by 0.05.
    return state.speed * speed_multiplier(animator, state) * dt / state_duration(animator, library, state);
}

// Whether a state's time reaches a transition's exit time e in a step from old_time to new_time.
bool exit_time_reached(const State& state, float e, float old_time, float new_time) {
    if (!state.loop) {
        // Looks at the time before the step, so the exit comes on the step after the one that
        // reaches e.
        return old_time >= e;
    }
    // A looping state's time keeps counting past 1, so e is met once per loop: with e = 0.75, a
    // step from 1.7 to 1.8 lifts the floor from 0 to 1. An exit time above 1 also holds at any
    // moment after it has passed.
    return std::floor(new_time - e) > std::floor(old_time - e) || (e > 1.0f && old_time >= e);
}

// Switches the layer to the transition's target and starts the crossfade. Just one outgoing state
// is kept, so a transition taken in the middle of a fade drops the older state at once.
void take_transition(Animator& animator, const Machine& machine, LayerRuntime& rt, const Transition& transition,
                     float old_time) {
    for (const Condition& condition : transition.conditions) {
        if (condition.param) {
            // Uses up the triggers the transition names. They belong to the whole animator, so
            // layers stepped later no longer see them.
            animator.triggers.erase(*condition.param);
        }
    }
    // Must be stored before `current` is overwritten. The old time has not moved yet; `step_layer`
    // advances it afterwards.
    rt.previous = PreviousState{rt.current, old_time};
    rt.current = target_state(machine, transition);
    rt.time = transition.offset;
    rt.fade_elapsed = 0.0f;
    rt.fade_duration = transition.duration;
}

// The first transition in list order whose conditions hold is chosen. One that leads to the
// current state is passed over unless it allows that.
const Transition* any_state_choice(const Animator& animator, const Machine& machine, const LayerRuntime& rt) {
    for (const Transition& transition : machine.any_state) {
        if (transition.to && !transition.can_self && find_state(machine, *transition.to) == rt.current) {
            continue;
        }
        if (conditions_hold(animator, transition.conditions)) {
            return &transition;
        }
    }
    return nullptr;
}

// List order decides here too. The exit time and the conditions must both be met when a transition
// has both.
const Transition* own_choice(const Animator& animator, const State& state, float old_time, float new_time) {
    for (const Transition& transition : state.transitions) {
        if (transition.has_exit_time && !exit_time_reached(state, transition.exit_time, old_time, new_time)) {
            continue;
        }
        if (!conditions_hold(animator, transition.conditions)) {
            continue;
        }
        // Without an exit time and without conditions a transition would fire on every step.
        if (!transition.has_exit_time && transition.conditions.empty()) {
            continue;
        }
        return &transition;
    }
    return nullptr;
}

// Moves one layer on by dt: choose a transition, take it, then advance the current state, the
// outgoing state and the fade. The choice comes first because exit times are judged against the
// step about to be made.
void step_layer(Animator& animator, const AnimLibrary& library, const Machine& machine, LayerRuntime& rt, float dt) {
    if (!rt.started) {
        // The starting state is chosen on the first step, when the machine is at hand.
        rt.current = default_state(machine);
        rt.time = 0.0f;
        rt.started = true;
    }
    const float old_time = rt.time;
    const bool was_fading = rt.previous.has_value();
    // The current state's advance, kept for the time step when no transition changes the state.
    std::optional<float> advance;
    const Transition* taken = any_state_choice(animator, machine, rt);
    // A state's own transitions wait until a running fade is over, while those from any state may
    // interrupt it.
    if (taken == nullptr && !rt.previous && rt.current < machine.states.size()) {
        const State& state = machine.states[rt.current];
        advance = time_advance(animator, library, state, dt);
        taken = own_choice(animator, state, old_time, old_time + *advance);
    }
    if (taken != nullptr) {
        take_transition(animator, machine, rt, *taken, old_time);
        // The stored advance was worked out for the state just left; the new one has its own speed
        // and duration.
        advance.reset();
    }
    if (rt.current < machine.states.size()) {
        // A state entered in this step also moves by dt, starting from the transition's offset.
        rt.time += advance ? *advance : time_advance(animator, library, machine.states[rt.current], dt);
    }
    if (rt.previous && rt.previous->state < machine.states.size()) {
        // The outgoing state keeps playing while it fades.
        rt.previous->time += time_advance(animator, library, machine.states[rt.previous->state], dt);
    }
    rt.fade_elapsed += dt;
    // The fade has already grown by dt, so a transition of zero duration, or one shorter than the
    // step, ends in the step that takes it and no crossfade is posed.
    if ((taken != nullptr || was_fading) && rt.fade_elapsed >= rt.fade_duration) {
        rt.previous.reset();
    }
}

// Sums the weights and weighted clip lengths of a tree's leaves.
class DurationSum final : public LeafVisitor {
public:
    explicit DurationSum(const AnimLibrary& library) : library_(library) {}
    void leaf(const std::string& clip, float weight) override {
        const IndexedClip* found = library_.find_clip(clip);
        weights += weight;
        // A leaf whose clip is not in the library counts as 1 second long.
        weighted_lengths += weight * (found != nullptr ? found->clip->length : 1.0f);
    }
    float weights = 0.0f;
    float weighted_lengths = 0.0f;

private:
    const AnimLibrary& library_;
};

}  // namespace

void set_param(Animator& animator, std::string_view name, float value) {
    // Looks up by view first, so a string is built just for a new parameter.
    if (const auto found = animator.params.find(name); found != animator.params.end()) {
        found->second = value;
    } else {
        animator.params.emplace(std::string(name), value);
    }
}

void set_trigger(Animator& animator, std::string_view name) { animator.triggers.insert(name); }

// An empty list holds, which is why `own_choice` checks for that case itself.
bool conditions_hold(const Animator& animator, const std::vector<Condition>& conditions) {
    for (const Condition& condition : conditions) {
        if (!condition_holds(animator, condition)) {
            return false;
        }
    }
    return true;
}

// The weighted mean of the clip lengths: 1 s at weight 0.25 and 3 s at 0.75 give 2.5 s. It follows
// the parameters, so a state's pace can change as its blend does.
float state_duration(const Animator& animator, const AnimLibrary& library, const State& state) {
    DurationSum sum(library);
    walk_blend_tree(state.tree, 0, animator.params, 1.0f, sum, &library);
    // No leaf carried weight, or the sum is NaN; 1 second avoids the division.
    if (!(sum.weights > 0.0f)) {
        return 1.0f;
    }
    return max_of(sum.weighted_lengths / sum.weights, min_state_duration);
}

// Steps the layers in the controller's order, which matters because an earlier layer may use up a
// trigger.
void step_animator(Animator& animator, const AnimLibrary& library, float dt) {
    const ControllerDef& controller = library.controller;
    if (animator.layers.size() != controller.layers.size()) {
        // Starts all layers afresh when the count differs, as on the first step, and drops any
        // running states and fades.
        animator.layers.assign(controller.layers.size(), LayerRuntime{});
    }
    for (size_t i = 0; i < controller.layers.size(); ++i) {
        const uint64_t machine_index = controller.layers[i].state_machine;
        if (machine_index >= controller.state_machines.size()) {
            continue;
        }
        const Machine& machine = controller.state_machines[machine_index];
        // A machine without states is left out here, so `step_layer` can rely on at least one.
        if (!machine.states.empty()) {
            step_layer(animator, library, machine, animator.layers[i], dt);
        }
    }
}

// Reports the first layer only. During a crossfade this is the state being faded in.
std::optional<std::string> current_state_name(const Animator& animator, const AnimLibrary& library) {
    const ControllerDef& controller = library.controller;
    if (animator.layers.empty() || controller.layers.empty()) {
        return std::nullopt;
    }
    const uint64_t machine_index = controller.layers[0].state_machine;
    if (machine_index >= controller.state_machines.size()) {
        return std::nullopt;
    }
    const Machine& machine = controller.state_machines[machine_index];
    const uint64_t state = animator.layers[0].current;
    // The index may come from a layer that was set up under another controller, so it is checked
    // before use.
    if (state >= machine.states.size()) {
        return std::nullopt;
    }
    return machine.states[state].name;
}

}  // namespace brickfire::animator
