#include "engine/render/mesh_cache.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/base/log.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu_layout.hpp"

namespace engine::render {

namespace {

// Rounds (about frames) after which an idle pooled buffer is freed and an undrawn changing mesh is
// forgotten: four seconds at 60 frames a second.
constexpr uint64_t forget_after_rounds = 240;

VkPrimitiveTopology to_vk(asset::PrimitiveTopology topology) {
    switch (topology) {
        case asset::PrimitiveTopology::PointList: return VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
        case asset::PrimitiveTopology::LineList: return VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
        case asset::PrimitiveTopology::LineStrip: return VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
        case asset::PrimitiveTopology::TriangleStrip: return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
        case asset::PrimitiveTopology::TriangleList: break;
    }
    return VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
}

// Interleaved vertices of `mesh` into `out` (vertex_count() * sizeof(Vertex) bytes), written in
// order so that write-combined mapped memory is filled efficiently.
void write_vertices(const asset::Mesh& mesh, std::byte* out) {
    auto pick = [](const auto& values, size_t i, auto fallback) { return i < values.size() ? values[i] : fallback; };
    for (size_t i = 0; i < mesh.vertex_count(); ++i) {
        gpu_layout::Vertex v{};
        v.position = mesh.positions[i];
        v.normal = pick(mesh.normals, i, glm::vec3(0, 0, 1));
        v.uv0 = pick(mesh.uv0, i, glm::vec2(0));
        v.uv1 = pick(mesh.uv1, i, glm::vec2(0));
        v.tangent = pick(mesh.tangents, i, glm::vec4(0));
        v.color = pick(mesh.colors, i, glm::vec4(1));
        v.joints = pick(mesh.joints, i, glm::u16vec4(0));
        v.weights = pick(mesh.weights, i, glm::vec4(0));
        std::memcpy(out + i * sizeof(v), &v, sizeof(v));
    }
}

size_t drawn_index_count(const asset::Mesh& mesh) {
    return mesh.index_count() > 0 ? mesh.index_count() : mesh.vertex_count();
}

// The 32-bit indices of `mesh` into `out` (drawn_index_count() of them).
void write_indices(const asset::Mesh& mesh, std::byte* out) {
    const size_t count = drawn_index_count(mesh);
    const auto* wide = std::get_if<std::vector<uint32_t>>(&mesh.indices);
    if (wide != nullptr && mesh.index_count() > 0) {
        std::memcpy(out, wide->data(), count * sizeof(uint32_t));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = mesh.index_count() > 0 ? mesh.index(i) : static_cast<uint32_t>(i);
        std::memcpy(out + i * sizeof(uint32_t), &index, sizeof(uint32_t));
    }
}

// Both buffers of a static mesh, filled through one staging copy and one wait for the GPU.
Status upload_device_local(GpuContext& gpu, std::span<const std::byte> vertices, std::span<const std::byte> indices,
                           GpuMesh& out) {
    auto staging = Buffer::create(gpu, vertices.size() + indices.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    if (!staging) {
        return Error{staging.error()};
    }
    staging->write(vertices);
    staging->write(indices, vertices.size());
    const VkBufferUsageFlags dst = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    auto vertex_buffer = Buffer::create(gpu, vertices.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | dst, false);
    auto index_buffer = Buffer::create(gpu, indices.size(), VK_BUFFER_USAGE_INDEX_BUFFER_BIT | dst, false);
    if (!vertex_buffer || !index_buffer) {
        return Error{vertex_buffer ? index_buffer.error() : vertex_buffer.error()};
    }
    gpu.submit_and_wait([&](VkCommandBuffer cmd) {
        // Empty meshes skip their copy: a zero-sized region is not allowed.
        if (!vertices.empty()) {
            const VkBufferCopy region{0, 0, vertices.size()};
            vkCmdCopyBuffer(cmd, staging->handle(), vertex_buffer->handle(), 1, &region);
        }
        if (!indices.empty()) {
            const VkBufferCopy region{vertices.size(), 0, indices.size()};
            vkCmdCopyBuffer(cmd, staging->handle(), index_buffer->handle(), 1, &region);
        }
    });
    out.vertices = std::move(*vertex_buffer);
    out.indices = std::move(*index_buffer);
    return {};
}

}  // namespace

std::vector<std::byte> interleave_vertices(const asset::Mesh& mesh) {
    std::vector<std::byte> bytes(mesh.vertex_count() * sizeof(gpu_layout::Vertex));
    write_vertices(mesh, bytes.data());
    return bytes;
}

std::vector<uint32_t> widen_indices(const asset::Mesh& mesh) {
    std::vector<uint32_t> indices(drawn_index_count(mesh));
    write_indices(mesh, reinterpret_cast<std::byte*>(indices.data()));
    return indices;
}

Result<Buffer> HostBufferPool::take(GpuContext& gpu, VkDeviceSize bytes) {
    const VkDeviceSize capacity = std::bit_ceil(std::max(bytes, min_capacity));
    // The latest returned first: buffers beyond what the changing meshes need then stay idle and age out.
    auto fits =
        std::find_if(idle_.rbegin(), idle_.rend(), [&](const Idle& idle) { return idle.buffer.size() == capacity; });
    if (fits != idle_.rend()) {
        Buffer buffer = std::move(fits->buffer);
        idle_.erase(std::next(fits).base());
        return buffer;
    }
    return Buffer::create(gpu, capacity, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, true);
}

void HostBufferPool::give_back(Buffer buffer) {
    if (buffer) {
        idle_.push_back({std::move(buffer), round_});
    }
}

void HostBufferPool::begin_round(uint64_t round, uint64_t oldest_kept) {
    round_ = round;
    std::erase_if(idle_, [&](const Idle& idle) { return idle.since < oldest_kept; });
}

const GpuMesh* MeshCache::get(asset::AssetId id, const asset::Mesh& mesh) {
    drawn_this_round_ = true;
    if (auto it = meshes_.find(id); it != meshes_.end()) {
        return it->second.get();
    }
    if (failed_.contains(id)) {
        return nullptr;
    }
    auto fail = [&](const std::string& reason) -> const GpuMesh* {
        log::get("engine::render")->warn("mesh {} not drawn: {}", id, reason);
        failed_[id] = true;
        return nullptr;
    };
    if (Status valid = mesh.validate(); !valid) {
        return fail(valid.error());
    }
    auto made = changed_.contains(id) ? write_changing(mesh) : upload_static(mesh);
    if (!made) {
        return fail(made.error());
    }
    (*made)->index_count = static_cast<uint32_t>(drawn_index_count(mesh));
    (*made)->topology = to_vk(mesh.topology);
    return meshes_.emplace(id, std::move(*made)).first->second.get();
}

Result<std::shared_ptr<GpuMesh>> MeshCache::upload_static(const asset::Mesh& mesh) {
    const std::vector<std::byte> vertices = interleave_vertices(mesh);
    const std::vector<uint32_t> indices = widen_indices(mesh);
    auto gpu_mesh = std::make_shared<GpuMesh>();
    if (Status s = upload_device_local(*gpu_, vertices, std::as_bytes(std::span(indices)), *gpu_mesh); !s) {
        return Error{s.error()};
    }
    return gpu_mesh;
}

Result<std::shared_ptr<GpuMesh>> MeshCache::write_changing(const asset::Mesh& mesh) {
    auto vertices = pool_->take(*gpu_, mesh.vertex_count() * sizeof(gpu_layout::Vertex));
    if (!vertices) {
        return Error{vertices.error()};
    }
    auto indices = pool_->take(*gpu_, drawn_index_count(mesh) * sizeof(uint32_t));
    if (!indices) {
        pool_->give_back(std::move(*vertices));
        return Error{indices.error()};
    }
    // No frame in flight reads these buffers (they came back only after their last frame
    // finished), and host-coherent writes are visible to the next queue submission.
    write_vertices(mesh, vertices->mapped());
    write_indices(mesh, indices->mapped());
    // The buffers return to the pool when the last frame holding this copy releases it.
    std::weak_ptr<HostBufferPool> pool = pool_;
    std::shared_ptr<GpuMesh> gpu_mesh(new GpuMesh{std::move(*vertices), std::move(*indices)}, [pool](GpuMesh* done) {
        if (auto alive = pool.lock()) {
            alive->give_back(std::move(done->vertices));
            alive->give_back(std::move(done->indices));
        }
        delete done;
    });
    return gpu_mesh;
}

void MeshCache::invalidate(asset::AssetId id, RetiredObjects& retired) {
    if (drawn_this_round_) {
        begin_round();
    }
    failed_.erase(id);
    auto it = meshes_.find(id);
    if (it != meshes_.end() || changed_.contains(id)) {
        changed_[id] = round_;
    }
    if (it != meshes_.end()) {
        retired.push_back(std::move(it->second));
        meshes_.erase(it);
    }
}

void MeshCache::begin_round() {
    drawn_this_round_ = false;
    ++round_;
    const uint64_t oldest_kept = round_ > forget_after_rounds ? round_ - forget_after_rounds : 0;
    pool_->begin_round(round_, oldest_kept);
    // Meshes neither changed nor drawn for a long while (most of them removed) stop counting as
    // changing; one drawn since keeps its place, ready for its next change.
    std::erase_if(changed_,
                  [&](const auto& entry) { return entry.second < oldest_kept && !meshes_.contains(entry.first); });
}

}  // namespace engine::render
