/*
 * Turns glTF accessors into flat vectors of floats or unsigned integers. Both readers first have
 * the accessor resolved to a checked Layout, which in turn resolves the buffer view to a byte
 * span, then refuse component types they can't deliver, and finally copy through one shared loop
 * that takes a per-component converter. Since all range checks are finished before the loop
 * starts, the loop itself does none. Failures come back as errors that carry the accessor or
 * buffer view index.
 */
#include "engine/scene/gltf_accessor.hpp"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

namespace engine::scene {

namespace {

// The largest accessor without a buffer view (all zeros) that is accepted.
constexpr size_t max_zero_elements = size_t{1} << 24;

// Where an accessor's elements lie, once checked.
struct Layout {
    // Points into the model's own buffer, so a Layout must not outlive the model.
    const uint8_t* first = nullptr;  // null: no buffer view, every element is zero
    size_t count = 0;
    // Bytes from the start of one element to the start of the next; it stays 0 without a buffer
    // view, where nothing is read.
    size_t stride = 0;
    int component_type = 0;
    size_t component_size = 0;
    bool normalized = false;
};

// How many elements of `element_size` bytes, `stride` bytes apart, fit in `available` bytes;
// worked out by division, so no count in a file can wrap a product around.
uint64_t elements_fitting(uint64_t available, uint64_t element_size, uint64_t stride) {
    // The last element needs only its own size, not a whole stride. With 100 bytes, 12-byte
    // elements and a stride of 16 this gives 88 / 16 + 1 = 6: the sixth starts at 80 and ends at
    // 92. The stride must not be zero; layout_of makes sure it is at least the element size.
    return available < element_size ? 0 : (available - element_size) / stride + 1;
}

Result<Layout> layout_of(const tinygltf::Model& model, int index, int components) {
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) {
        return Error{fmt::format("accessor {} does not exist", index)};
    }
    const tinygltf::Accessor& accessor = model.accessors[static_cast<size_t>(index)];
    if (accessor.sparse.isSparse) {
        return Error{fmt::format("accessor {} is sparse, which is not supported", index)};
    }
    // An unknown type yields -1 here, so it fails the comparison below along with every real
    // mismatch.
    const int type_components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(accessor.type));
    if (type_components != components) {
        return Error{
            fmt::format("accessor {} has {} components per element, expected {}", index, type_components, components)};
    }
    const int component_size = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(accessor.componentType));
    if (component_size <= 0) {
        return Error{fmt::format("accessor {} has unknown component type {}", index, accessor.componentType)};
    }
    Layout layout{
        nullptr, accessor.count, 0, accessor.componentType, static_cast<size_t>(component_size), accessor.normalized};
    const uint64_t element_size = uint64_t{layout.component_size} * static_cast<uint64_t>(components);
    if (accessor.bufferView < 0) {
        // Nothing bounds the count of an all-zero accessor but the file's word.
        if (layout.count > max_zero_elements) {
            return Error{fmt::format("accessor {} has {} elements without data", index, layout.count)};
        }
        return layout;
    }
    Result<std::span<const uint8_t>> bytes = buffer_view_bytes(model, accessor.bufferView);
    if (!bytes) {
        return Error{fmt::format("accessor {}: {}", index, bytes.error())};
    }
    // Indexing without a check is fine here because buffer_view_bytes has already refused an index
    // outside the list.
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(accessor.bufferView)];
    // A byteStride of zero means the elements are tightly packed, so the element size serves as
    // the stride.
    layout.stride = view.byteStride != 0 ? view.byteStride : element_size;
    if (layout.stride < element_size) {
        return Error{
            fmt::format("accessor {} has a stride of {} for {}-byte elements", index, layout.stride, element_size)};
    }
    // The offset test has to come first: the sizes are unsigned, and the subtraction on the next
    // line would wrap for an offset beyond the view.
    const bool inside =
        accessor.byteOffset <= bytes->size() &&
        layout.count <= elements_fitting(bytes->size() - accessor.byteOffset, element_size, layout.stride);
    if (!inside) {
        return Error{fmt::format("accessor {} reads past the end of its buffer view", index)};
    }
    layout.first = bytes->data() + accessor.byteOffset;
    return layout;
}

template <typename Raw>
Raw load(const uint8_t* at) {
    Raw value;
    // Copied rather than read through a cast pointer, since offsets and strides from the file need
    // not leave the bytes aligned for Raw.
    std::memcpy(&value, at, sizeof(Raw));
    return value;
}

float component_float(const Layout& layout, const uint8_t* at) {
    switch (layout.component_type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return load<float>(at);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
            const float v = load<uint8_t>(at);
            // Normalised 255 becomes 1.0; without the flag the same byte stays 255.0.
            return layout.normalized ? v / 255.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            const float v = load<uint16_t>(at);
            return layout.normalized ? v / 65535.0f : v;
        }
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const float v = load<int8_t>(at);
            // Signed bytes reach -128, and -128 / 127 is about -1.008, so the clamp makes -128 and
            // -127 both come out as -1. Shorts are treated alike below.
            return layout.normalized ? std::max(v / 127.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            const float v = load<int16_t>(at);
            return layout.normalized ? std::max(v / 32767.0f, -1.0f) : v;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return static_cast<float>(load<uint32_t>(at));
    }
    return 0.0f;
}

// The count is bounded by the buffer view's length or by `max_zero_elements`, so the size
// cannot wrap.
template <typename Out, typename Convert>
Result<std::vector<Out>> gather(const Layout& layout, int index, int components, ReadBudget& budget, Convert convert) {
    const size_t values = layout.count * static_cast<size_t>(components);
    // The budget is asked before the vector is allocated, so a refused read costs no memory for
    // its values.
    if (Status taken = budget.take(values * sizeof(Out), fmt::format("accessor {}", index)); !taken) {
        return Error{taken.error()};
    }
    // Filling with zeros already gives the finished result for an accessor that has no buffer
    // view.
    std::vector<Out> out(values, Out{});
    if (layout.first == nullptr) {
        return out;
    }
    for (size_t element = 0; element < layout.count; ++element) {
        // Input advances by stride while output is packed. For three 4-byte components at a stride
        // of 16, component 1 of element 2 is read at byte 2 * 16 + 4 = 36 and written to slot 2 *
        // 3 + 1 = 7.
        const uint8_t* at = layout.first + element * layout.stride;
        for (int c = 0; c < components; ++c) {
            out[element * static_cast<size_t>(components) + static_cast<size_t>(c)] =
                convert(layout, at + static_cast<size_t>(c) * layout.component_size);
        }
    }
    return out;
}

}  // namespace

Result<std::span<const uint8_t>> buffer_view_bytes(const tinygltf::Model& model, int index) {
    if (index < 0 || static_cast<size_t>(index) >= model.bufferViews.size()) {
        return Error{fmt::format("buffer view {} does not exist", index)};
    }
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(index)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
        return Error{fmt::format("buffer view {} names missing buffer {}", index, view.buffer)};
    }
    const std::vector<unsigned char>& data = model.buffers[static_cast<size_t>(view.buffer)].data;
    // Compared without adding, so an offset near the top of the range cannot wrap around.
    if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset) {
        return Error{fmt::format("buffer view {} ({} bytes at {}) lies outside its buffer of {} bytes", index,
                                 view.byteLength, view.byteOffset, data.size())};
    }
    // The span borrows the model's buffer, so it is valid only while that data stays in place.
    return std::span<const uint8_t>(data.data() + view.byteOffset, view.byteLength);
}

Result<std::vector<float>> read_floats(const tinygltf::Model& model, int accessor, int components, ReadBudget& budget) {
    Result<Layout> layout = layout_of(model, accessor, components);
    if (!layout) {
        return Error{layout.error()};
    }
    // 32-bit integers are refused, whereas 8- and 16-bit ones go on to component_float, scaled
    // only when the accessor is marked normalised.
    if (layout->component_type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
        return Error{fmt::format("accessor {} holds 32-bit integers where numbers are expected", accessor)};
    }
    return gather<float>(*layout, accessor, components, budget, component_float);
}

Result<std::vector<uint32_t>> read_unsigned(const tinygltf::Model& model, int accessor, int components,
                                            ReadBudget& budget) {
    Result<Layout> layout = layout_of(model, accessor, components);
    if (!layout) {
        return Error{layout.error()};
    }
    // Signed and floating-point data is refused instead of being converted. The normalised flag
    // plays no part in this reader: a byte of 255 stays 255.
    switch (layout->component_type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: break;
        default: return Error{fmt::format("accessor {} holds no unsigned integers", accessor)};
    }
    return gather<uint32_t>(*layout, accessor, components, budget, [](const Layout& l, const uint8_t* at) -> uint32_t {
        // Size alone identifies the type, because the switch above let through only the unsigned
        // types of 1, 2 and 4 bytes.
        switch (l.component_size) {
            case 1: return load<uint8_t>(at);
            case 2: return load<uint16_t>(at);
            default: return load<uint32_t>(at);
        }
    });
}

}  // namespace engine::scene
