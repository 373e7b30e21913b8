#pragma once
// Animation players: which nodes of the entity's graph play, where each stands in its clip and
// how fast and how heavily it plays. The engine advances and applies them every frame.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/anim/graph.hpp"
#include "engine/ecs/entity.hpp"

namespace engine::anim {

enum class RepeatAnimation { Never, Forever };

// One playing node. Setters return the entry, so calls chain: `player.play(n).repeat().set_speed(2)`.
class ActiveAnimation {
public:
    ActiveAnimation& set_weight(float weight);
    // Seconds of clip per second of game time; negative plays backwards. NaN or infinite counts as 0.
    ActiveAnimation& set_speed(float speed);
    ActiveAnimation& set_repeat(RepeatAnimation repeat);
    ActiveAnimation& repeat() { return set_repeat(RepeatAnimation::Forever); }
    // Jumps to `seconds` into the clip (NaN: the start); a finished entry may finish again.
    ActiveAnimation& seek_to(float seconds);
    // Starts over from the beginning (the end, when playing backwards).
    ActiveAnimation& replay();

    float weight() const { return weight_; }
    float speed() const { return speed_; }
    RepeatAnimation repeat_mode() const { return repeat_; }
    float seek_time() const { return seek_time_; }
    // A play-once entry that reached its end (it holds the last pose until stopped).
    bool is_finished() const { return finished_; }

    // Moves on by `delta` seconds of game time through a clip `duration` seconds long.
    void advance(float delta, float duration);

private:
    float weight_ = 1.0f;
    float speed_ = 1.0f;
    RepeatAnimation repeat_ = RepeatAnimation::Never;
    float seek_time_ = 0.0f;
    bool finished_ = false;
    bool rewind_ = false;  // the next advance starts from the end: replayed while playing backwards
};

// Where the targets of one clip were found below a player: a slot per clip target, -1 when not
// found; and per target the key each of its three curves was last sampled from.
struct ClipBinding {
    std::vector<int32_t> slots;
    std::vector<std::array<uint32_t, 3>> segments;
    bool found_any = false;
};

class AnimationPlayer {
public:
    // Starts `node`, or returns its entry unchanged when it is already playing.
    ActiveAnimation& play(AnimationNodeIndex node);
    void stop(AnimationNodeIndex node);
    void stop_all();

    bool is_playing_animation(AnimationNodeIndex node) const { return active_.contains(node); }
    // The entry of `node`; null when it is not playing.
    const ActiveAnimation* animation(AnimationNodeIndex node) const;
    ActiveAnimation* animation_mut(AnimationNodeIndex node);
    const std::map<AnimationNodeIndex, ActiveAnimation>& playing() const { return active_; }
    std::map<AnimationNodeIndex, ActiveAnimation>& playing_mut() { return active_; }

    // The engine's record of the entities this player drives; rebuilt when one of them is gone.
    struct Targets {
        std::vector<ecs::Entity> entities;  // by slot
        std::unordered_map<asset::AssetId, ClipBinding> clips;
    };
    Targets& targets() { return targets_; }

private:
    std::map<AnimationNodeIndex, ActiveAnimation> active_;  // ordered: blending is deterministic
    Targets targets_;
};

// Crossfades on the player of the same entity: the node started last fades in while the others
// fade out and stop.
class AnimationTransitions {
public:
    // Plays `node` (from the start when it was not playing) and fades it in over `duration`
    // seconds while every other playing node fades out; 0 switches at once.
    ActiveAnimation& play(AnimationPlayer& player, AnimationNodeIndex node, float duration);
    // The node started last; none before the first play.
    std::optional<AnimationNodeIndex> main() const { return main_; }

    // Moves the fades on by `delta` seconds, stopping nodes that have faded out.
    void advance(AnimationPlayer& player, float delta);

private:
    struct Fade {
        AnimationNodeIndex node;
        float from;
        float to;
        float duration;
        float elapsed = 0.0f;
    };
    std::optional<AnimationNodeIndex> main_;
    std::vector<Fade> fades_;
};

// Puts an entity out of the engine's animation: on a player, the player is neither advanced nor
// applied; on a target, its transform is left to whoever animates it.
struct AnimatedExternally {};

}  // namespace engine::anim
