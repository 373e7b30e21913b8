/*
 * Moves playing entries through their clips and crossfades between them. The entries live in the
 * player's map, keyed by node; the transitions hold only fades that name those nodes and look each
 * entry up again on every step. While a fade runs it rewrites its entry's weight, so a weight set
 * by hand lasts only until the next step.
 */
#include "engine/anim/player.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine::anim {
namespace {

float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

}  // namespace

ActiveAnimation& ActiveAnimation::set_weight(float weight) {
    weight_ = weight;
    return *this;
}

ActiveAnimation& ActiveAnimation::set_speed(float speed) {
    speed_ = finite_or(speed, 0.0f);
    return *this;
}

ActiveAnimation& ActiveAnimation::set_repeat(RepeatAnimation repeat) {
    repeat_ = repeat;
    return *this;
}

ActiveAnimation& ActiveAnimation::seek_to(float seconds) {
    seek_time_ = std::isnan(seconds) ? 0.0f : seconds;
    finished_ = false;
    rewind_ = false;
    return *this;
}

ActiveAnimation& ActiveAnimation::replay() {
    seek_to(0.0f);
    // Comes after seek_to, which clears the flag. The clip's length is unknown here, so the jump
    // to the end is left to the next advance.
    rewind_ = speed_ < 0.0f;
    return *this;
}

void ActiveAnimation::advance(float delta, float duration) {
    // The negated test also catches a NaN duration. Without a usable length a play-once entry
    // finishes at once, while a repeating one waits at 0.
    if (!(duration > 0.0f) || !std::isfinite(duration)) {
        seek_time_ = 0.0f;
        finished_ = repeat_ == RepeatAnimation::Never;
        return;
    }
    if (std::exchange(rewind_, false)) {
        seek_time_ = duration;
    }
    float time = seek_time_ + finite_or(delta, 0.0f) * speed_;
    if (repeat_ == RepeatAnimation::Forever) {
        time = std::fmod(time, duration);
        // fmod keeps the sign of its first argument: in a 2 second clip, -0.5 stays -0.5 and
        // becomes 1.5 here.
        seek_time_ = time < 0.0f ? time + duration : time;
        finished_ = false;
        return;
    }
    seek_time_ = std::clamp(finite_or(time, 0.0f), 0.0f, duration);
    // Only the end that lies in the direction of play counts, so an entry at speed 0 does not
    // finish, and one turned round at its end becomes unfinished again.
    finished_ = (speed_ > 0.0f && seek_time_ >= duration) || (speed_ < 0.0f && seek_time_ <= 0.0f);
}

ActiveAnimation& AnimationPlayer::play(AnimationNodeIndex node) { return active_[node]; }

void AnimationPlayer::stop(AnimationNodeIndex node) { active_.erase(node); }

void AnimationPlayer::stop_all() { active_.clear(); }

const ActiveAnimation* AnimationPlayer::animation(AnimationNodeIndex node) const {
    const auto it = active_.find(node);
    return it == active_.end() ? nullptr : &it->second;
}

ActiveAnimation* AnimationPlayer::animation_mut(AnimationNodeIndex node) {
    const auto it = active_.find(node);
    return it == active_.end() ? nullptr : &it->second;
}

ActiveAnimation& AnimationTransitions::play(AnimationPlayer& player, AnimationNodeIndex node, float duration) {
    const float length = std::isfinite(duration) && duration > 0.0f ? duration : 0.0f;
    // The new fades start from the weights reached so far, so interrupting a crossfade causes no
    // jump.
    fades_.clear();
    // Stopping a node erases it from the map being iterated, so the nodes are collected first.
    std::vector<AnimationNodeIndex> stopped;
    for (auto& [other, entry] : player.playing_mut()) {
        if (other == node) {
            continue;
        }
        if (length > 0.0f) {
            fades_.push_back({other, entry.weight(), 0.0f, length});
        } else {
            stopped.push_back(other);
        }
    }
    for (AnimationNodeIndex other : stopped) {
        player.stop(other);
    }
    // Asked before play, which inserts the node and would make the answer true every time.
    const bool was_playing = player.is_playing_animation(node);
    ActiveAnimation& entry = player.play(node);
    const float from = was_playing ? entry.weight() : 0.0f;
    if (length > 0.0f) {
        entry.set_weight(from);
        fades_.push_back({node, from, 1.0f, length});
    } else {
        entry.set_weight(1.0f);
    }
    main_ = node;
    return entry;
}

void AnimationTransitions::advance(AnimationPlayer& player, float delta) {
    std::erase_if(fades_, [&](Fade& fade) {
        ActiveAnimation* entry = player.animation_mut(fade.node);
        if (entry == nullptr) {
            return true;
        }
        fade.elapsed += std::isfinite(delta) ? std::max(delta, 0.0f) : 0.0f;
        // play stores fades only with a length above 0, so the division is defined.
        const float progress = std::min(fade.elapsed / fade.duration, 1.0f);
        entry->set_weight(fade.from + (fade.to - fade.from) * progress);
        if (progress < 1.0f) {
            return false;
        }
        // A finished fade-in keeps its node playing at weight 1; only a fade to 0 stops it.
        if (fade.to == 0.0f) {
            player.stop(fade.node);
        }
        return true;
    });
}

}  // namespace engine::anim
