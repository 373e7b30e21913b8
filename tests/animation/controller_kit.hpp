/*
 * Builds animator definitions from the inside out: nodes go into states, states and transitions
 * into a machine, machines into a controller, and the controller with its clips into a library.
 * The builders take their arguments by value and move them on, so a test can nest the calls in a
 * single expression. Fields that a builder does not set keep the defaults of their type.
 */
#pragma once
// Small controllers and clips written in code, for the animator's tests.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "src/animation/animator.hpp"

namespace brickfire::animator::kit {

inline Node leaf(std::string clip) {
    Node node;
    node.clip = std::move(clip);
    return node;
}

inline Node one_d(std::string axis, std::vector<uint64_t> children, std::vector<float> thresholds) {
    Node node;
    node.blend = "1d";
    node.x = std::move(axis);
    node.children = std::move(children);
    node.thresholds = std::move(thresholds);
    return node;
}

// The transitions stay empty; a test adds them to the returned state.
inline State looping(std::string name, std::vector<Node> tree = {}) {
    State state;
    state.name = std::move(name);
    state.speed = 1.0f;
    state.loop = true;
    state.tree = std::move(tree);
    return state;
}

// Goes through looping() so that the two kinds of state differ in the loop flag alone.
inline State once(std::string name, std::vector<Node> tree = {}) {
    State state = looping(std::move(name), std::move(tree));
    state.loop = false;
    return state;
}

inline Condition when(std::string param, std::string mode, float threshold = 0.0f) {
    return Condition{std::move(param), std::move(mode), threshold};
}

inline Transition go_to(std::string to, std::vector<Condition> conditions = {}) {
    Transition transition;
    transition.to = std::move(to);
    transition.conditions = std::move(conditions);
    return transition;
}

inline Transition at_exit(std::string to, float exit_time, std::vector<Condition> conditions = {}) {
    Transition transition = go_to(std::move(to), std::move(conditions));
    transition.has_exit_time = true;
    transition.exit_time = exit_time;
    return transition;
}

// The any-state transitions come last here so that they can be left out, while Machine itself
// holds them before the states.
inline Machine machine(std::string default_state, std::vector<State> states, std::vector<Transition> any_state = {}) {
    return Machine{std::move(default_state), std::move(any_state), std::move(states)};
}

// One override layer per machine, in order.
inline ControllerDef controller(std::vector<Machine> machines) {
    ControllerDef def;
    for (uint64_t i = 0; i < machines.size(); ++i) {
        def.layers.push_back(Layer{i, false, 1.0f});
    }
    // Moved only after the loop, which still needs the number of machines.
    def.state_machines = std::move(machines);
    return def;
}

// A clip without tracks: only its length counts.
inline Clip clip_of_length(float length) { return Clip{length, 30.0f, {}}; }

inline std::unique_ptr<AnimLibrary> library(ControllerDef def, ClipLibrary clips = {}) {
    return std::make_unique<AnimLibrary>(std::move(def), std::move(clips));
}

}  // namespace brickfire::animator::kit
