/*
 * Feeds JSON text to the controller and clip readers and checks what comes out. Text goes through
 * parse into read_controller_def or read_clip_map, and the results are compared as plain values.
 * The tests pin down the two accepted spellings of a record, an object with named keys and an
 * array with fixed positions, and the treatment of missing, null, repeated and unknown keys. The
 * two readers fail differently: one unreadable field fails a whole controller, while an unreadable
 * clip is dropped and its neighbours stay.
 */
#include "src/animation/animator_controller.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace brickfire::animator {
namespace {

// Malformed text is reported as a test failure here and then carried on as a default value, so a
// case that expects a refused controller cannot pass merely because its JSON has a typo.
json::Value parse(const std::string& text) {
    engine::Result<json::Value> value = json::parse(text);
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not compile
    // in a function that has to return one.
    EXPECT_TRUE(value) << value.error() << " in " << text;
    return value ? std::move(value).value() : json::Value{};
}

engine::Result<ControllerDef> read_controller_text(const std::string& text) { return read_controller_def(parse(text)); }

// The clip reader takes the members of the top-level object and has no error result, so a dropped
// clip shows up as an absent name.
ClipLibrary read_clips_text(const std::string& text) { return read_clip_map(parse(text).members); }

// A controller of one layer whose machine holds the given state and any-state transitions.
std::string controller_with_state(const std::string& state, const std::string& any_state = "[]") {
    // Both arguments are pasted in as raw JSON. The state goes inside the brackets of the states
    // list, while any_state has to bring its own brackets, as its default does.
    return R"({"layers": [{"state_machine": 0, "additive": false, "weight": 1}],
               "state_machines": [{"default": "A", "any_state": )" +
           any_state + R"(, "states": [)" + state + "]}]}";
}

// The extra fields follow a complete state, so they must be empty or begin with a comma. A key
// repeated there overrides the one written here, because the last value wins: adding a speed of
// 30.0 gives a state with speed 30, not 1.
std::string state_with(const std::string& fields) {
    return R"({"name": "A", "speed": 1, "loop": true, "tree": [], "transitions": [])" + fields + "}";
}

// The same transition is written as an array in the test below, so the values of the two must be
// changed together. can_self is false here because true is what a missing key would give.
const std::string transition_object =
    R"({"to": "B", "duration": 0.25, "offset": 0.5, "exit_time": 0.9, "has_exit_time": true, "can_self": false,
        "conditions": [{"param": "Jump", "mode": "if", "threshold": 0}]})";

// Comparing the two results would not notice a field that both forms lose, so the fields are also
// checked one by one against the values in the text.
TEST(ReadControllerDef, ObjectAndArrayFormsReadAlike) {
    // The second layer lists its keys in another order and adds an unknown one; neither may change
    // the result.
    const std::string objects = R"({
      "layers": [{"state_machine": 0, "additive": false, "weight": 1},
                 {"weight": 0.5, "additive": true, "state_machine": 1, "comment": "skipped"}],
      "state_machines": [
        {"default": "Walk", "any_state": [)" +
                                transition_object + R"(],
         "states": [{"name": "Walk", "speed": 1.5, "speed_param": "Speed", "loop": true,
                     "tree": [{"blend": "1d", "x": "MovingSpeed", "children": [1, 2], "thresholds": [0, 3]},
                              {"clip": "Idle"},
                              {"clip": "Run"},
                              {"blend": "freeform_cartesian", "x": "X", "y": "Y", "children": [1],
                               "positions": [[0, 1]]}],
                     "transitions": []}]},
        {"default": "None", "any_state": [], "states": []}]})";
    // Positions stand for keys here: a node is clip, blend, x, y, children, thresholds, positions.
    // An optional value that is skipped before a later one needs a placeholder, null or an empty
    // list, while values at the end can be left off, so a leaf is just its clip name.
    const std::string arrays = R"([
      [[0, false, 1], [1, true, 0.5]],
      [["Walk", [["B", 0.25, 0.5, 0.9, true, false, [["Jump", "if", 0]]]],
        [["Walk", 1.5, "Speed", true,
          [[null, "1d", "MovingSpeed", null, [1, 2], [0, 3]], ["Idle"], ["Run"],
           [null, "freeform_cartesian", "X", "Y", [1], [], [[0, 1]]]],
          []]]],
       ["None", [], []]]])";

    const engine::Result<ControllerDef> from_objects = read_controller_text(objects);
    const engine::Result<ControllerDef> from_arrays = read_controller_text(arrays);
    // Fatal checks, since the comparison below dereferences both results.
    ASSERT_TRUE(from_objects) << from_objects.error();
    ASSERT_TRUE(from_arrays) << from_arrays.error();
    EXPECT_EQ(*from_objects, *from_arrays);

    const ControllerDef& controller = *from_objects;
    ASSERT_EQ(controller.layers.size(), 2u);
    EXPECT_EQ(controller.layers[1].state_machine, 1u);
    EXPECT_TRUE(controller.layers[1].additive);
    EXPECT_EQ(controller.layers[1].weight, 0.5f);
    const Machine& machine = controller.state_machines[0];
    EXPECT_EQ(machine.default_state, "Walk");
    const Transition& any = machine.any_state[0];
    EXPECT_EQ(any.to, "B");
    EXPECT_EQ(any.duration, 0.25f);
    EXPECT_EQ(any.offset, 0.5f);
    EXPECT_EQ(any.exit_time, 0.9f);
    EXPECT_TRUE(any.has_exit_time);
    EXPECT_FALSE(any.can_self);
    EXPECT_EQ(any.conditions, (std::vector<Condition>{{"Jump", "if", 0.0f}}));
    const State& state = machine.states[0];
    EXPECT_EQ(state.speed_param, "Speed");
    ASSERT_EQ(state.tree.size(), 4u);
    EXPECT_EQ(state.tree[0].children, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(state.tree[0].thresholds, (std::vector<float>{0.0f, 3.0f}));
    EXPECT_EQ(state.tree[2].clip, "Run");
    EXPECT_EQ(state.tree[3].positions, (std::vector<glm::vec2>{{0.0f, 1.0f}}));
}

TEST(ReadControllerDef, DefaultsAndLastValueWins) {
    struct Case {
        const char* name;
        std::string text;
        // A plain function pointer, so the lambdas in the table cannot capture anything and judge
        // by the controller alone.
        void (*check)(const ControllerDef&);
    };
    const Case cases[] = {
        {"can_self defaults to true, a missing or null target is none",
         controller_with_state(state_with(""), R"([{"duration": 0, "offset": 0, "exit_time": 0, "has_exit_time": false,
             "conditions": []}, {"to": null, "duration": 0, "offset": 0, "exit_time": 0, "has_exit_time": false,
             "conditions": []}])"),
         [](const ControllerDef& c) {
             const auto& any = c.state_machines[0].any_state;
             EXPECT_TRUE(any[0].can_self);
             // The first transition has no target key and the second has a null one; both must end
             // up without a target.
             EXPECT_FALSE(any[0].to);
             EXPECT_FALSE(any[1].to);
         }},
        {"a null speed parameter is none", controller_with_state(state_with(R"(, "speed_param": null)")),
         [](const ControllerDef& c) { EXPECT_FALSE(c.state_machines[0].states[0].speed_param); }},
        {"an empty node object is a bare leaf", controller_with_state(state_with(R"(, "tree": [{}])")),
         [](const ControllerDef& c) { EXPECT_EQ(c.state_machines[0].states[0].tree[0], Node{}); }},
        {"a node array of one string plays that clip", controller_with_state(state_with(R"(, "tree": [["Walk"]])")),
         [](const ControllerDef& c) {
             // The one string fills the first position, the clip. Comparing whole nodes also shows
             // that the other fields kept their defaults.
             Node walk;
             walk.clip = "Walk";
             EXPECT_EQ(c.state_machines[0].states[0].tree[0], walk);
         }},
        {"a key given twice keeps its last value, even after an unreadable one",
         controller_with_state(state_with(R"(, "speed": "fast", "speed": 2, "loop": null, "loop": false)")),
         [](const ControllerDef& c) {
             // With the values from state_with, speed is given as 1, "fast" and 2, and loop as
             // true, null and false. The unreadable middle value must neither fail the read nor
             // survive the readable one after it.
             EXPECT_EQ(c.state_machines[0].states[0].speed, 2.0f);
             EXPECT_FALSE(c.state_machines[0].states[0].loop);
         }},
        {"unknown keys are skipped with any value",
         controller_with_state(state_with(R"(, "Speed": null, "extra": {"deep": [1, 2]})")),
         [](const ControllerDef& c) { EXPECT_EQ(c.state_machines[0].states[0].speed, 1.0f); }},
        {"an integer and a decimal read alike", controller_with_state(state_with(R"(, "speed": 30.0)")),
         [](const ControllerDef& c) { EXPECT_EQ(c.state_machines[0].states[0].speed, 30.0f); }},
        {"the largest index", R"({"layers": [{"state_machine": 18446744073709551615, "additive": false, "weight": 1}],
                                  "state_machines": []})",
         [](const ControllerDef& c) { EXPECT_EQ(c.layers[0].state_machine, UINT64_MAX); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const engine::Result<ControllerDef> controller = read_controller_text(test.text);
        // A fatal failure leaves the whole test, so the cases after it do not run.
        ASSERT_TRUE(controller) << controller.error();
        test.check(*controller);
    }
}

// Syntax is fine in these cases; it is the type, the form or the count of values that the reader
// has to refuse.
TEST(ReadControllerDef, AnyUnreadableFieldFailsTheWholeController) {
    const std::string state = state_with("");
    // A layer can be tested without machines because reading does not check its index against the
    // machine list: the largest-index case above reads well with an empty list.
    const auto layer = [](const std::string& fields) {
        return R"({"layers": [{)" + fields + R"(}], "state_machines": []})";
    };
    // Left without its closing brace, which the case adds. can_self is missing too, but that key
    // has a default, so the missing conditions are what makes the transition unreadable.
    const std::string transition_head = R"({"duration": 0, "offset": 0, "exit_time": 0, "has_exit_time": false)";
    // An index must be written as a plain unsigned integer: 1.0 and 1e0 are refused although their
    // value is 1, while a float field takes 30.0. 18446744073709551616 is one more than the
    // largest index accepted above. A position must have exactly two numbers, and a layer array
    // exactly three values.
    const std::pair<const char*, std::string> cases[] = {
        {"a transition without conditions", controller_with_state(state, "[" + transition_head + "}]")},
        {"an empty array as a transition", controller_with_state(state, "[[]]")},
        {"a transition array of six values (conditions missing)",
         controller_with_state(state, R"([["B", 0, 0, 0, false, true]])")},
        {"an index written as a decimal", layer(R"("state_machine": 1.0, "additive": false, "weight": 1)")},
        {"a negative index", layer(R"("state_machine": -1, "additive": false, "weight": 1)")},
        {"an index with an exponent", layer(R"("state_machine": 1e0, "additive": false, "weight": 1)")},
        {"an index beyond 64 bits", layer(R"("state_machine": 18446744073709551616, "additive": false, "weight": 1)")},
        {"a bool written as a number", controller_with_state(state_with(R"(, "loop": 1)"))},
        {"a null name", controller_with_state(state_with(R"(, "name": null)"))},
        {"a null float", layer(R"("state_machine": 0, "additive": false, "weight": null)")},
        {"a null list", controller_with_state(state_with(R"(, "tree": [{"children": null}])"))},
        {"a missing required field", layer(R"("state_machine": 0, "additive": false)")},
        {"an array record with a value too many", R"({"layers": [[0, false, 1, 2]], "state_machines": []})"},
        {"a record written as a string", R"({"layers": ["layer"], "state_machines": []})"},
        {"a record written as null", R"({"layers": [null], "state_machines": []})"},
        {"a position of three numbers", controller_with_state(state_with(R"(, "tree": [{"positions": [[0, 1, 2]]}])"))},
        {"the controller as a number", "3"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const engine::Result<ControllerDef> controller = read_controller_text(text);
        EXPECT_FALSE(controller);
    }
}

// Float fields never fail for being too large or too small; they round as a conversion to float
// does.
TEST(ReadControllerDef, NumbersRoundToTheNearestFloatAndOverflowToInfinity) {
    // 16777217 is 2^24 + 1, which a float cannot hold, and the tie goes to the even neighbour
    // 16777216. 1e39 fits a double but not a float, and 1e400 fits neither. The long integer shows
    // that overflow works without an exponent, and 1e-50 lies below the smallest float above zero.
    const std::pair<std::string, float> cases[] = {
        {"0.1", static_cast<float>(0.1)},
        {"16777217", 16777216.0f},
        {"1e39", std::numeric_limits<float>::infinity()},
        {"-1e39", -std::numeric_limits<float>::infinity()},
        {"1e400", std::numeric_limits<float>::infinity()},
        {"-400000000000000000000000000000000000000", -std::numeric_limits<float>::infinity()},
        {"1e-50", 0.0f},
        {"-0.0", -0.0f},
    };
    for (const auto& [literal, expected] : cases) {
        SCOPED_TRACE(literal);
        const engine::Result<ControllerDef> controller =
            read_controller_text(R"({"layers": [[0, false, )" + literal + R"(]], "state_machines": []})");
        ASSERT_TRUE(controller) << controller.error();
        const float weight = controller->layers[0].weight;
        EXPECT_EQ(weight, expected);
        // Negative zero compares equal to zero, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(weight), std::signbit(expected));
    }
}

TEST(ReadClipMap, ReadsClipsAndSkipsUnderscoreKeys) {
    // The hidden clip would be readable, so it is the underscore alone that keeps it out. An empty
    // name is an ordinary clip name.
    const ClipLibrary clips = read_clips_text(R"({
        "_controller": {"layers": [], "state_machines": []},
        "_hidden": {"length": 1, "fps": 30, "tracks": []},
        "": {"length": 2, "fps": 30, "tracks": []},
        "Walk": {"length": 1.5, "fps": 30,
                 "tracks": [{"path": "root/hip", "rotation": [[0, 0, 0, 1], [0, 1, 0, 0]],
                             "translation": [[1, 2, 3]]},
                            {"path": "root"},
                            ["root/hip/leg", [[1, 0, 0, 0]]]]},
        "Jump": [1.5, 30, []]})");
    // The empty name, Walk and Jump remain. The check is fatal because at() throws for a missing
    // name.
    ASSERT_EQ(clips.size(), 3u);
    EXPECT_EQ(clips.at("").length, 2.0f);
    // The array form of a clip is length, fps, tracks.
    EXPECT_EQ(clips.at("Jump"), (Clip{1.5f, 30.0f, {}}));
    const Clip& walk = clips.at("Walk");
    ASSERT_EQ(walk.tracks.size(), 3u);
    // Keys are stored as written, x, y, z, w.
    EXPECT_EQ(walk.tracks[0].rotation[1].y, 1.0f);
    EXPECT_EQ(walk.tracks[0].rotation[1].w, 0.0f);
    EXPECT_EQ(walk.tracks[0].translation, (std::vector<glm::vec3>{{1.0f, 2.0f, 3.0f}}));
    // A track needs no more than its path; missing channels read as empty key lists.
    EXPECT_EQ(walk.tracks[1], (Track{"root", {}, {}}));
    // This track is an array of path and rotation. Its key 1, 0, 0, 0 has the 1 in x; read with w
    // first it would be the identity instead.
    EXPECT_EQ(walk.tracks[2].rotation[0].x, 1.0f);
    EXPECT_TRUE(walk.tracks[2].translation.empty());
}

TEST(ReadClipMap, UnreadableClipsAreLeftOutAlone) {
    // A rotation key needs exactly four numbers, and a track array holds at most three values. For
    // a repeated name the last entry decides even when it is unreadable: the second Replaced lacks
    // fps and tracks, so the readable first one is not brought back.
    const ClipLibrary clips = read_clips_text(R"({
        "Number": 3,
        "Text": "clip",
        "NoTracks": {"length": 1, "fps": 30},
        "ShortKey": {"length": 1, "fps": 30, "tracks": [{"path": "a", "rotation": [[0, 0, 1]]}]},
        "LongKey": {"length": 1, "fps": 30, "tracks": [{"path": "a", "rotation": [[0, 0, 0, 1, 0]]}]},
        "TrackTooLong": {"length": 1, "fps": 30, "tracks": [["a", [], [], []]]},
        "Replaced": {"length": 1, "fps": 30, "tracks": []},
        "Replaced": {"length": 1},
        "Kept": {"length": 1, "fps": 30, "tracks": []},
        "Kept": {"length": 4, "fps": 30, "tracks": []},
        "Good": {"length": 1, "fps": 30, "tracks": []}})");
    // The count shows that the other names are gone, so they need no checks of their own.
    EXPECT_EQ(clips.size(), 2u);
    EXPECT_TRUE(clips.contains("Good"));
    ASSERT_TRUE(clips.contains("Kept"));
    // The length 4 belongs to the second entry; the first had 1.
    EXPECT_EQ(clips.at("Kept").length, 4.0f);
}

// A map without clips is a valid, empty library.
TEST(ReadClipMap, OnlyAControllerGivesNoClips) {
    EXPECT_TRUE(read_clips_text(R"({"_controller": {"layers": [], "state_machines": []}})").empty());
}

}  // namespace
}  // namespace brickfire::animator
