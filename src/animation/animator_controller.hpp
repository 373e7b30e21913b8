#pragma once
// The exported animation controller and its clips ("characters/player_body/anims.json"): layers of
// state machines whose states play blend trees of named clips, and the clips' per-bone keys.
// Records hold the file's values as written: nothing is clamped, normalised or cross-checked here;
// the animator decides what an index out of range or a name that matches nothing means.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/base/result.hpp"
#include "src/core/json_value.hpp"

namespace brickfire::animator {

struct Layer {
    uint64_t state_machine = 0;  // position of the layer's machine in `ControllerDef::state_machines`
    bool additive = false;       // added over the layers before it instead of replacing them
    float weight = 0.0f;
    bool operator==(const Layer&) const = default;
};

// A test of one parameter; a condition without `param` or with an unknown `mode` always holds.
struct Condition {
    std::optional<std::string> param;
    std::optional<std::string> mode;  // "if", "if_not", "less", "greater", "equals", "not_equal"
    float threshold = 0.0f;
    bool operator==(const Condition&) const = default;
};

struct Transition {
    std::optional<std::string> to;  // target state; none or unknown means the machine's default
    float duration = 0.0f;          // crossfade length, seconds
    float offset = 0.0f;            // normalized time the target state starts at
    float exit_time = 0.0f;         // normalized time of the state left, when `has_exit_time`
    bool has_exit_time = false;
    bool can_self = true;               // may an any-state transition restart the state that is already current
    std::vector<Condition> conditions;  // all must hold
    bool operator==(const Transition&) const = default;
};

// One node of a state's flat blend tree; a node without children is a leaf that plays `clip`.
struct Node {
    std::optional<std::string> clip;
    std::optional<std::string> blend;  // "1d", "freeform_cartesian", or any other text: directional
    std::optional<std::string> x;      // parameter of the first blend axis
    std::optional<std::string> y;      // parameter of the second blend axis
    std::vector<uint64_t> children;    // positions in the same tree
    std::vector<float> thresholds;     // one per child, one-dimensional blends
    std::vector<glm::vec2> positions;  // one per child, two-dimensional blends
    bool operator==(const Node&) const = default;
};

struct State {
    std::string name;
    float speed = 0.0f;
    std::optional<std::string> speed_param;  // parameter that further scales `speed`
    bool loop = false;
    std::vector<Node> tree;  // the root is the first node
    std::vector<Transition> transitions;
    bool operator==(const State&) const = default;
};

struct Machine {
    std::string default_state;  // the file's "default": name of the state a layer starts in
    std::vector<Transition> any_state;
    std::vector<State> states;
    bool operator==(const Machine&) const = default;
};

struct ControllerDef {
    std::vector<Layer> layers;  // first layer first
    std::vector<Machine> state_machines;
    bool operator==(const ControllerDef&) const = default;
};

// The keys of one bone: key k is the bone's pose at frame k of the clip. Either list may be
// empty, and they need not be equally long.
struct Track {
    std::string path;                    // the bone: node names below the body's root, joined by "/"
    std::vector<glm::quat> rotation;     // parent space, written x, y, z, w in the file
    std::vector<glm::vec3> translation;  // parent space
    bool operator==(const Track&) const = default;
};

struct Clip {
    float length = 0.0f;  // seconds
    float fps = 0.0f;     // keys per second
    std::vector<Track> tracks;
    bool operator==(const Clip&) const = default;
};

// Clips by exact name; the order of the entries carries no meaning.
using ClipLibrary = std::unordered_map<std::string, Clip>;

// Reads the value stored under "_controller", in the object or the array form of every record.
// Any field that cannot be read fails the whole controller; the reason is for diagnostics only.
engine::Result<ControllerDef> read_controller_def(json::Value value);

// Reads every entry of the file's top-level object whose key does not start with "_" as a clip
// named by its key ("" included). Entries that are not readable clips are left out silently; a
// key given twice keeps its last value.
ClipLibrary read_clip_map(std::vector<json::Member> entries);

}  // namespace brickfire::animator
