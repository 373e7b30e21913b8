#include "engine/render/mesh_cache.hpp"

#include <cstring>

#include "engine/base/log.hpp"
#include "engine/render/gpu/context.hpp"
#include "engine/render/gpu_layout.hpp"

namespace engine::render {

namespace {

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

Result<Buffer> upload_buffer(GpuContext& gpu, std::span<const std::byte> bytes, VkBufferUsageFlags usage) {
    auto staging = Buffer::create(gpu, bytes.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    if (!staging) {
        return Error{staging.error()};
    }
    staging->write(bytes);
    auto buffer = Buffer::create(gpu, bytes.size(), usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT, false);
    if (!buffer) {
        return Error{buffer.error()};
    }
    gpu.submit_and_wait([&](VkCommandBuffer cmd) {
        VkBufferCopy region{0, 0, bytes.size()};
        vkCmdCopyBuffer(cmd, staging->handle(), buffer->handle(), 1, &region);
    });
    return buffer;
}

}  // namespace

std::vector<std::byte> interleave_vertices(const asset::Mesh& mesh) {
    const size_t n = mesh.vertex_count();
    std::vector<gpu_layout::Vertex> vertices(n);
    auto pick = [](const auto& values, size_t i, auto fallback) { return i < values.size() ? values[i] : fallback; };
    for (size_t i = 0; i < n; ++i) {
        gpu_layout::Vertex& v = vertices[i];
        v.position = mesh.positions[i];
        v.normal = pick(mesh.normals, i, glm::vec3(0, 0, 1));
        v.uv0 = pick(mesh.uv0, i, glm::vec2(0));
        v.uv1 = pick(mesh.uv1, i, glm::vec2(0));
        v.tangent = pick(mesh.tangents, i, glm::vec4(0));
        v.color = pick(mesh.colors, i, glm::vec4(1));
        v.joints = pick(mesh.joints, i, glm::u16vec4(0));
        v.weights = pick(mesh.weights, i, glm::vec4(0));
    }
    std::vector<std::byte> bytes(n * sizeof(gpu_layout::Vertex));
    if (!bytes.empty()) {
        std::memcpy(bytes.data(), vertices.data(), bytes.size());
    }
    return bytes;
}

std::vector<uint32_t> widen_indices(const asset::Mesh& mesh) {
    const size_t count = mesh.index_count() > 0 ? mesh.index_count() : mesh.vertex_count();
    std::vector<uint32_t> indices(count);
    for (size_t i = 0; i < count; ++i) {
        indices[i] = mesh.index_count() > 0 ? mesh.index(i) : static_cast<uint32_t>(i);
    }
    return indices;
}

const GpuMesh* MeshCache::get(asset::AssetId id, const asset::Mesh& mesh) {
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
    const std::vector<std::byte> vertices = interleave_vertices(mesh);
    const std::vector<uint32_t> indices = widen_indices(mesh);
    auto vertex_buffer = upload_buffer(*gpu_, vertices, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    auto index_buffer = upload_buffer(*gpu_, std::as_bytes(std::span(indices)), VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    if (!vertex_buffer || !index_buffer) {
        return fail(vertex_buffer ? index_buffer.error() : vertex_buffer.error());
    }
    auto gpu_mesh = std::make_shared<GpuMesh>();
    gpu_mesh->vertices = std::move(*vertex_buffer);
    gpu_mesh->indices = std::move(*index_buffer);
    gpu_mesh->index_count = static_cast<uint32_t>(indices.size());
    gpu_mesh->topology = to_vk(mesh.topology);
    return meshes_.emplace(id, std::move(gpu_mesh)).first->second.get();
}

void MeshCache::invalidate(asset::AssetId id, RetiredObjects& retired) {
    failed_.erase(id);
    if (auto it = meshes_.find(id); it != meshes_.end()) {
        retired.push_back(std::move(it->second));
        meshes_.erase(it);
    }
}

}  // namespace engine::render
