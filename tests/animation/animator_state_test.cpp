/*
 * Drives controllers step by step and checks the state machine: entering states, taking
 * transitions, consuming triggers, timing crossfades, measuring states and testing conditions.
 * Parameters and triggers are set between steps, and the results are read from the layer records.
 * Two orders matter throughout: a transition is taken before time advances, so the new state
 * already moves in the same step, and time is counted in passes through a state, not in seconds.
 * Later tests rely on both when they compute their expected times.
 */
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "src/animation/animator.hpp"
#include "tests/animation/controller_kit.hpp"

namespace brickfire::animator {
namespace {

using namespace kit;

// A dash stands for no current state, so tests can compare plain strings.
std::string current_name(const Animator& animator, const AnimLibrary& lib) {
    return current_state_name(animator, lib).value_or("-");
}

TEST(StepAnimator, FirstStepEntersTheDefaultStateOfEveryLayerAndAdvancesIt) {
    State walk = looping("Walk", {leaf("Walk")});
    walk.speed = 1.5f;
    // The default of the first machine is its second state, so simply starting at index 0 would be
    // noticed. The second machine's default names none of its states.
    const auto lib = library(controller({machine("Walk", {looping("Idle"), walk}),  //
                                         machine("Missing", {looping("First"), looping("Second")})}),
                             {{"Walk", clip_of_length(2.0f)}});
    Animator animator;
    EXPECT_FALSE(current_state_name(animator, *lib));

    step_animator(animator, *lib, 0.1f);
    ASSERT_EQ(animator.layers.size(), 2u);
    EXPECT_EQ(current_name(animator, *lib), "Walk");
    EXPECT_TRUE(animator.layers[0].started);
    // Speed 1.5 over 0.1 s in a 2 s clip makes 0.075 of a pass.
    EXPECT_FLOAT_EQ(animator.layers[0].time, 1.5f * 0.1f / 2.0f);
    // A default that names no state starts the first state; a state without clips lasts 1 s.
    EXPECT_EQ(animator.layers[1].current, 0u);
    EXPECT_FLOAT_EQ(animator.layers[1].time, 0.1f);
    // Entering the default state is not a transition, so there is nothing to fade from.
    EXPECT_FALSE(animator.layers[0].previous);
}

TEST(StepAnimator, LayersWithoutAMachineOrStatesStayUnstarted) {
    // Layer 1 has a machine without states, and layer 2 points at machine 7, which does not exist.
    // Both still get a record, so records and layers keep matching by index.
    ControllerDef def = controller({machine("A", {looping("A")}), machine("A", {})});
    def.layers.push_back(Layer{7, false, 1.0f});
    const auto lib = library(std::move(def));
    Animator animator;
    step_animator(animator, *lib, 0.1f);
    ASSERT_EQ(animator.layers.size(), 3u);
    EXPECT_TRUE(animator.layers[0].started);
    EXPECT_FALSE(animator.layers[1].started);
    EXPECT_FALSE(animator.layers[2].started);
}

// Steps of 0.25 s through a 1 s state: the exit time decides on which step "Go" leads out.
TEST(StepAnimator, ExitTimesOfLoopingAndOneShotStates) {
    struct Case {
        const char* name;
        bool loop;
        float exit_time;
        int go_after_steps;  // "Go" is set after this many steps
        int fires_on_step;
    };
    // Step n runs from (n - 1) / 4 to n / 4. A loop fires on the step whose span reaches its exit
    // time in any cycle: 0.9 lies between 0.75 and 1.0, so step 4, then 8 and 12. Exit 1.5 recurs
    // at 0.5, the end of step 2. A one-shot instead compares the time at which the step begins, so
    // exit 1.0 waits for step 5. Quarters are exact in binary, so these boundaries do not depend
    // on rounding.
    const Case cases[] = {
        {"loop passes 0.9", true, 0.9f, 0, 4},
        {"loop passes 1.9 on the next cycle", true, 0.9f, 5, 8},
        {"loop passes 2.9", true, 0.9f, 9, 12},
        {"loop exit beyond one cycle fires once reached", true, 1.5f, 9, 10},
        {"a loop's exit time recurs every cycle, also one below it", true, 1.5f, 0, 2},
        {"one-shot fires on the first step that begins at 1.0", false, 1.0f, 0, 5},
        {"one-shot keeps firing after its exit time", false, 0.5f, 6, 7},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        State a = test.loop ? looping("A") : once("A");
        // The transition needs both the exit time and the condition, so setting Go late shows
        // whether a missed exit time comes around again.
        a.transitions = {at_exit("B", test.exit_time, {when("Go", "if")})};
        const auto lib = library(controller({machine("A", {a, looping("B")})}));
        Animator animator;
        int fired_on = 0;
        // Sixteen steps are four cycles. If B is never entered, fired_on stays 0 and matches no
        // case.
        for (int step = 1; step <= 16 && fired_on == 0; ++step) {
            // Go is set just before the step that follows the given number of steps; with 0 it is
            // there from the start.
            if (step - 1 == test.go_after_steps) {
                set_param(animator, "Go", 1.0f);
            }
            step_animator(animator, *lib, 0.25f);
            if (current_name(animator, *lib) == "B") {
                fired_on = step;
            }
        }
        EXPECT_EQ(fired_on, test.fires_on_step);
    }
}

TEST(StepAnimator, TransitionsWithoutExitTimeOrConditions) {
    State a = looping("A");
    // In a state's own list, a transition with neither an exit time nor conditions is never taken.
    a.transitions = {go_to("B")};
    const auto own = library(controller({machine("A", {a, looping("B")})}));
    Animator stays;
    for (int i = 0; i < 5; ++i) step_animator(stays, *own, 0.25f);
    EXPECT_EQ(current_name(stays, *own), "A");

    // In the any-state list the same transition fires on every step, restarting its target...
    Transition restart = go_to("A");
    restart.offset = 0.5f;
    restart.duration = 1.0f;
    const auto any = library(controller({machine("A", {looping("A")}, {restart})}));
    Animator restarted;
    for (int i = 0; i < 3; ++i) {
        step_animator(restarted, *any, 0.1f);
        // The restart sets time to the offset 0.5 and the same step adds 0.1, so the time is 0.6
        // after each step instead of growing. This includes the first step, which enters the
        // default state before looking at transitions.
        EXPECT_FLOAT_EQ(restarted.layers[0].time, 0.6f);
        ASSERT_TRUE(restarted.layers[0].previous);
    }
    // ...unless it may not lead to the state that is already current.
    restart.can_self = false;
    const auto guarded = library(controller({machine("A", {looping("A")}, {restart})}));
    Animator running;
    for (int i = 0; i < 3; ++i) step_animator(running, *guarded, 0.1f);
    // Three undisturbed steps add up to 0.3, without the offset.
    EXPECT_FLOAT_EQ(running.layers[0].time, 0.3f);
    EXPECT_FALSE(running.layers[0].previous);
}

TEST(StepAnimator, TakenTransitionsConsumeTheTriggersTheyName) {
    // The second transition names Land twice, once as a number to compare and once as a flag; both
    // have to hold.
    const auto lib = library(controller({machine(
        "Idle", {looping("Idle"), once("Jump")},
        {go_to("Jump", {when("Jump", "if")}), go_to("Idle", {when("Land", "greater", 0.5f), when("Land", "if")})})}));
    Animator animator;
    step_animator(animator, *lib, 0.1f);
    set_trigger(animator, "Jump");
    set_trigger(animator, "Unrelated");
    step_animator(animator, *lib, 0.1f);
    EXPECT_EQ(current_name(animator, *lib), "Jump");
    EXPECT_FALSE(animator.triggers.contains("Jump"));
    // The jump starts at 0 and advances in the step that took the transition.
    EXPECT_FLOAT_EQ(animator.layers[0].time, 0.1f);

    // Consumed once: the next steps take nothing and the jump runs on.
    step_animator(animator, *lib, 0.1f);
    EXPECT_FLOAT_EQ(animator.layers[0].time, 0.2f);
    EXPECT_TRUE(animator.triggers.contains("Unrelated"));

    // A trigger named by a condition of any mode is consumed; the float value stays.
    set_param(animator, "Land", 1.0f);
    set_trigger(animator, "Land");
    step_animator(animator, *lib, 0.1f);
    EXPECT_EQ(current_name(animator, *lib), "Idle");
    EXPECT_FALSE(animator.triggers.contains("Land"));
    EXPECT_EQ(animator.params.at("Land"), 1.0f);
}

TEST(StepAnimator, CrossfadesEndOnceTheirDurationHasPassed) {
    struct Case {
        float duration;
        int cleared_on_step;
    };
    // With steps of 0.1 s, a fade of 0.05 is already over after its first step. A fade of 0.25 is
    // still running at 0.1 and 0.2 and ends at 0.3, on step 3. A duration of 0 never leaves a
    // visible fade.
    for (const Case test : {Case{0.0f, 1}, Case{0.05f, 1}, Case{0.25f, 3}}) {
        SCOPED_TRACE(test.duration);
        Transition fade = go_to("B", {when("Go", "if")});
        fade.duration = test.duration;
        const auto lib = library(controller({machine("A", {looping("A"), looping("B")}, {fade})}));
        Animator animator;
        step_animator(animator, *lib, 0.1f);
        set_trigger(animator, "Go");
        for (int step = 1; step <= 4; ++step) {
            step_animator(animator, *lib, 0.1f);
            EXPECT_EQ(animator.layers[0].previous.has_value(), step < test.cleared_on_step) << "step " << step;
            if (step == 1 && test.cleared_on_step > 1) {
                // The state left keeps its time and advances while it fades.
                EXPECT_EQ(animator.layers[0].previous->state, 0u);
                // One step before the transition and one during the fade.
                EXPECT_FLOAT_EQ(animator.layers[0].previous->time, 0.2f);
                EXPECT_FLOAT_EQ(animator.layers[0].fade_elapsed, 0.1f);
            }
        }
    }
}

TEST(StepAnimator, DuringACrossfadeOnlyAnyStateTransitionsAreTaken) {
    State a = looping("A");
    State b = looping("B");
    b.transitions = {go_to("A", {when("Back", "if")})};
    Transition to_b = go_to("B", {when("ToB", "if")});
    Transition to_c = go_to("C", {when("ToC", "if")});
    // One second is longer than the whole test, so a fade is still running whenever a later
    // trigger is set.
    to_b.duration = to_c.duration = 1.0f;
    const auto lib = library(controller({machine("A", {a, b, looping("C")}, {to_b, to_c})}));
    Animator animator;
    step_animator(animator, *lib, 0.1f);
    set_trigger(animator, "ToB");
    step_animator(animator, *lib, 0.1f);
    set_trigger(animator, "Back");
    step_animator(animator, *lib, 0.1f);
    EXPECT_EQ(current_name(animator, *lib), "B");
    // A trigger is consumed by a transition that is taken, not by one that is held back, so Back
    // stays set.
    EXPECT_TRUE(animator.triggers.contains("Back"));

    // A new transition replaces the state being faded out with the one that was current.
    set_trigger(animator, "ToC");
    step_animator(animator, *lib, 0.1f);
    EXPECT_EQ(current_name(animator, *lib), "C");
    ASSERT_TRUE(animator.layers[0].previous);
    // State 1 is B. A is dropped at once, because a layer keeps a single state to fade from.
    EXPECT_EQ(animator.layers[0].previous->state, 1u);
    // The fade clock starts again with the new transition and does not carry on from the old one.
    EXPECT_FLOAT_EQ(animator.layers[0].fade_elapsed, 0.1f);
}

TEST(StepAnimator, SpeedParametersScaleTimeAndAnUnsetOneFreezesIt) {
    State a = once("A");
    a.speed_param = "Rate";
    a.transitions = {at_exit("B", 0.5f)};
    const auto lib = library(controller({machine("A", {a, looping("B")})}));
    Animator frozen;
    for (int i = 0; i < 10; ++i) step_animator(frozen, *lib, 0.25f);
    // An unset parameter reads as 0, so time stands still and the exit time 0.5 is never reached.
    EXPECT_EQ(current_name(frozen, *lib), "A");
    EXPECT_EQ(frozen.layers[0].time, 0.0f);

    Animator doubled;
    set_param(doubled, "Rate", 2.0f);
    step_animator(doubled, *lib, 0.1f);
    // Rate 2 over 0.1 s in a state that lasts 1 s.
    EXPECT_FLOAT_EQ(doubled.layers[0].time, 0.2f);
}

TEST(StateDuration, WeightsClipLengthsByTheBlendTree) {
    const std::vector<Node> tree = {one_d("Speed", {1, 2, 3}, {0.0f, 1.0f, 2.0f}), leaf("Short"), leaf("Long"),
                                    leaf("Missing")};
    // The library needs no machines, because state_duration is handed the state directly.
    const auto lib =
        library(controller({}),
                {{"Short", clip_of_length(1.0f)}, {"Long", clip_of_length(3.0f)}, {"Tiny", clip_of_length(0.0f)}});
    // At 0.5 the lengths 1 and 3 count half each, giving 2. A clip that is not in the library
    // counts as 1 s instead of being left out: at 1.5 the result is (3 + 1) / 2 = 2, not 3.
    const struct {
        float speed;
        float duration;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 2.0f}, {1.0f, 3.0f}, {1.5f, 2.0f}, {2.0f, 1.0f}};
    for (const auto& test : cases) {
        Animator animator;
        set_param(animator, "Speed", test.speed);
        EXPECT_FLOAT_EQ(state_duration(animator, *lib, looping("S", tree)), test.duration) << test.speed;
    }
    const Animator animator;
    EXPECT_EQ(state_duration(animator, *lib, looping("Empty")), 1.0f);
    // A lower bound of 0.001 keeps the duration above zero, since stepping divides by it.
    EXPECT_EQ(state_duration(animator, *lib, looping("Tiny", {leaf("Tiny")})), 0.001f);
}

TEST(ConditionsHold, EveryModeAgainstSetMissingAndNanValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Animator animator;
    set_param(animator, "One", 1.0f);
    set_param(animator, "Zero", 0.0f);
    set_param(animator, "Nan", nan);
    set_trigger(animator, "Fired");
    // Zero is now both a parameter of 0 and a set trigger.
    set_trigger(animator, "Zero");
    // A missing parameter reads as 0, so it is greater than -0.5. "if" takes any value other than
    // 0, NaN included, or a trigger. Equality has a tolerance: a difference of 0.00009 counts as
    // equal, 0.0002 does not. NaN fails all four comparisons, not_equal among them, so that mode
    // is not simply the opposite of equals. Modes are case-sensitive, and a condition without a
    // parameter or a mode holds.
    const struct {
        Condition condition;
        bool holds;
    } cases[] = {
        {when("One", "if"), true},
        {when("Missing", "if"), false},
        {when("Fired", "if"), true},
        {when("Zero", "if"), true},  // the trigger of the same name counts
        {when("Nan", "if"), true},
        {when("Missing", "if_not"), true},
        {when("One", "if_not"), false},
        {when("Zero", "if_not"), false},
        {when("One", "less", 1.5f), true},
        {when("One", "less", 1.0f), false},
        {when("Missing", "greater", -0.5f), true},
        {when("One", "greater", 1.0f), false},
        {when("One", "equals", 1.00009f), true},
        {when("One", "equals", 1.0002f), false},
        {when("One", "not_equal", 1.0002f), true},
        {when("One", "not_equal", 1.00009f), false},
        {when("Nan", "less", 0.0f), false},
        {when("Nan", "greater", 0.0f), false},
        {when("Nan", "equals", 0.0f), false},
        {when("Nan", "not_equal", 0.0f), false},
        {when("One", "IF"), true},  // unknown modes hold
        {Condition{std::nullopt, "if", 0.0f}, true},
        {Condition{"Missing", std::nullopt, 0.0f}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::PrintToString(test.condition.param) + " " + test.condition.mode.value_or("-"));
        EXPECT_EQ(conditions_hold(animator, {test.condition}), test.holds);
    }
    // An empty list holds, and in a longer one a single failing condition is enough to refuse it.
    EXPECT_TRUE(conditions_hold(animator, {}));
    EXPECT_FALSE(conditions_hold(animator, {when("One", "if"), when("Missing", "if")}));
}

}  // namespace
}  // namespace brickfire::animator
