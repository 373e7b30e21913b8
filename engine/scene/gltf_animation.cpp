/*
 * Converts a parsed model's skins and animations into the engine's plain structs, with node
 * references as checked indices. Numbers come from the accessor reader, and one budget is passed
 * down through every read. A channel is built in steps: property and interpolation are parsed, key
 * times are read, and only then are the output values checked against them and shaped. The first
 * skin or channel that fails ends the whole read with an error naming it, but channels without a
 * valid target node are passed over.
 */
#include "engine/scene/gltf_animation.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>

#include "engine/scene/gltf_accessor.hpp"

namespace engine::scene {

namespace {

bool valid_node(const tinygltf::Model& model, int node) {
    // The sign test guards the cast: -1, which tinygltf uses for an absent index, would otherwise
    // turn into a huge size_t.
    return node >= 0 && static_cast<size_t>(node) < model.nodes.size();
}

Result<GltfSkin> read_skin(const tinygltf::Model& model, const tinygltf::Skin& skin, ReadBudget& budget) {
    GltfSkin out{skin.name, {}, {}, std::nullopt};
    for (int joint : skin.joints) {
        if (!valid_node(model, joint)) {
            return Error{fmt::format("skin '{}' names missing joint node {}", skin.name, joint)};
        }
        out.joints.push_back(static_cast<size_t>(joint));
    }
    // A skeleton root is optional, so an absent or out-of-range one just leaves the field empty,
    // unlike a missing joint.
    if (valid_node(model, skin.skeleton)) {
        out.skeleton = static_cast<size_t>(skin.skeleton);
    }
    // This pays for the matrices kept in the skin; read_floats takes its own share for the flat
    // copy. Ten joints cost 640 bytes here, and ten matrices in the file another 640.
    if (Status taken = budget.take(out.joints.size() * sizeof(glm::mat4), fmt::format("skin '{}'", skin.name));
        !taken) {
        return Error{taken.error()};
    }
    // Identity is what glTF prescribes for a skin without inverse bind matrices, so the early
    // return below is already complete.
    out.inverse_bind_matrices.assign(out.joints.size(), glm::mat4(1.0f));
    if (skin.inverseBindMatrices < 0) {
        return out;
    }
    Result<std::vector<float>> flat = read_floats(model, skin.inverseBindMatrices, 16, budget);
    if (!flat) {
        return Error{fmt::format("skin '{}': {}", skin.name, flat.error())};
    }
    // Surplus matrices are accepted and ignored; too few is an error, since the loop below reads
    // 16 floats for every joint.
    if (flat->size() / 16 < out.joints.size()) {
        return Error{fmt::format("skin '{}' has {} inverse bind matrices for {} joints", skin.name, flat->size() / 16,
                                 out.joints.size())};
    }
    for (size_t j = 0; j < out.joints.size(); ++j) {
        // glTF stores matrices column by column, as glm does, so no transpose is needed.
        out.inverse_bind_matrices[j] = glm::make_mat4(flat->data() + 16 * j);
    }
    return out;
}

Result<GltfProperty> property_of(const std::string& path) {
    if (path == "translation") return GltfProperty::Translation;
    if (path == "rotation") return GltfProperty::Rotation;
    if (path == "scale") return GltfProperty::Scale;
    if (path == "weights") return GltfProperty::Weights;
    return Error{fmt::format("unknown target path '{}'", path)};
}

Result<GltfInterpolation> interpolation_of(const std::string& name) {
    if (name == "STEP") return GltfInterpolation::Step;
    // An empty name counts as linear, the glTF default.
    if (name == "LINEAR" || name.empty()) return GltfInterpolation::Linear;
    if (name == "CUBICSPLINE") return GltfInterpolation::CubicSpline;
    return Error{fmt::format("unknown interpolation '{}'", name)};
}

// The channel's output values in the shape its property calls for.
Status read_values(const tinygltf::Model& model, int accessor, GltfChannel& channel, ReadBudget& budget) {
    const int components = channel.property == GltfProperty::Rotation  ? 4
                           : channel.property == GltfProperty::Weights ? 1
                                                                       : 3;
    Result<std::vector<float>> flat = read_floats(model, accessor, components, budget);
    if (!flat) {
        return Error{flat.error()};
    }
    const std::vector<float>& v = *flat;
    // A cubic spline key holds three elements: in-tangent, value and out-tangent.
    const size_t per_key = channel.interpolation == GltfInterpolation::CubicSpline ? 3 : 1;
    const size_t elements = v.size() / static_cast<size_t>(components);
    // Testing for no keys first keeps the remainder from dividing by zero. Three cubic spline
    // rotation keys need exactly 9 elements. Weights only need a multiple, as the number of morph
    // targets isn't known here: 4 linear keys with 8 floats mean 2 targets.
    if (channel.times.empty() || elements % (channel.times.size() * per_key) != 0 ||
        (channel.property != GltfProperty::Weights && elements != channel.times.size() * per_key)) {
        return Error{fmt::format("{} values for {} keys", elements, channel.times.size())};
    }
    if (channel.property == GltfProperty::Rotation) {
        std::vector<glm::quat> rotations;
        for (size_t i = 0; i < elements; ++i) {
            // glm's constructor takes w first, hence the fourth number leads.
            rotations.emplace_back(v[4 * i + 3], v[4 * i], v[4 * i + 1], v[4 * i + 2]);  // file order x, y, z, w
        }
        channel.values = std::move(rotations);
    } else if (channel.property == GltfProperty::Weights) {
        channel.values = v;
    } else {
        std::vector<glm::vec3> vectors;
        for (size_t i = 0; i < elements; ++i) {
            vectors.emplace_back(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
        }
        channel.values = std::move(vectors);
    }
    return {};
}

Result<GltfChannel> read_channel(const tinygltf::Model& model, const tinygltf::Animation& animation,
                                 const tinygltf::AnimationChannel& channel, ReadBudget& budget) {
    if (channel.sampler < 0 || static_cast<size_t>(channel.sampler) >= animation.samplers.size()) {
        return Error{fmt::format("channel names missing sampler {}", channel.sampler)};
    }
    const tinygltf::AnimationSampler& sampler = animation.samplers[static_cast<size_t>(channel.sampler)];
    Result<GltfProperty> property = property_of(channel.target_path);
    Result<GltfInterpolation> interpolation = interpolation_of(sampler.interpolation);
    if (!property || !interpolation) {
        return Error{!property ? property.error() : interpolation.error()};
    }
    // The cast relies on read_animations having checked the target node before calling.
    GltfChannel out{static_cast<size_t>(channel.target_node), *property, *interpolation, {}, {}};
    Result<std::vector<float>> times = read_floats(model, sampler.input, 1, budget);
    if (!times) {
        return Error{times.error()};
    }
    // Equal neighbours pass, so times such as 0, 1, 1, 2 are accepted.
    if (!std::is_sorted(times->begin(), times->end())) {
        return Error{"key times are not ascending"};
    }
    // The times must be in place before read_values runs, because it measures the outputs against
    // their count.
    out.times = std::move(times).value();
    if (Status status = read_values(model, sampler.output, out, budget); !status) {
        return Error{status.error()};
    }
    return out;
}

}  // namespace

Result<std::vector<GltfSkin>> read_skins(const tinygltf::Model& model, ReadBudget& budget) {
    std::vector<GltfSkin> skins;
    for (const tinygltf::Skin& skin : model.skins) {
        Result<GltfSkin> read = read_skin(model, skin, budget);
        if (!read) {
            return Error{read.error()};
        }
        skins.push_back(std::move(read).value());
    }
    return skins;
}

Result<std::vector<GltfAnimation>> read_animations(const tinygltf::Model& model, ReadBudget& budget) {
    std::vector<GltfAnimation> animations;
    for (const tinygltf::Animation& animation : model.animations) {
        GltfAnimation out{animation.name, {}, 0.0f};
        for (size_t c = 0; c < animation.channels.size(); ++c) {
            // Skipped channels still count in `c`, so an error names the channel's position in the
            // file.
            if (!valid_node(model, animation.channels[c].target_node)) {
                continue;
            }
            Result<GltfChannel> channel = read_channel(model, animation, animation.channels[c], budget);
            if (!channel) {
                return Error{fmt::format("animation '{}' channel {}: {}", animation.name, c, channel.error())};
            }
            // The last time is the largest because read_channel insists on ascending keys, and it
            // exists because read_values refuses an empty list. This must be read before the
            // channel is moved away below.
            out.duration = std::max(out.duration, channel->times.back());
            out.channels.push_back(std::move(channel).value());
        }
        animations.push_back(std::move(out));
    }
    return animations;
}

}  // namespace engine::scene
