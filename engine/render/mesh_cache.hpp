#pragma once
// Meshes on the GPU: one interleaved vertex buffer and one 32-bit index buffer per mesh asset,
// shared by every entity drawing it.

#include <cstdint>
#include <memory>
#include <unordered_map>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/handle.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/render/gpu/resources.hpp"
#include "engine/render/retire.hpp"

namespace engine::render {

struct GpuMesh {
    Buffer vertices;
    Buffer indices;
    uint32_t index_count = 0;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
};

class MeshCache {
public:
    explicit MeshCache(GpuContext& gpu) : gpu_(&gpu) {}

    // The GPU copy of `mesh`, uploaded on first use; null (logged once) when it cannot be made.
    const GpuMesh* get(asset::AssetId id, const asset::Mesh& mesh);
    // Drops the GPU copy (it is re-uploaded on next use); frames in flight keep it alive.
    void invalidate(asset::AssetId id, RetiredObjects& retired);
    size_t size() const { return meshes_.size(); }

private:
    GpuContext* gpu_;
    std::unordered_map<asset::AssetId, std::shared_ptr<GpuMesh>> meshes_;
    std::unordered_map<asset::AssetId, bool> failed_;
};

// Interleaves the mesh's attributes; neutral values where one is missing.
std::vector<std::byte> interleave_vertices(const asset::Mesh& mesh);
// The mesh's indices widened to 32 bits, or 0..n-1 when it has none.
std::vector<uint32_t> widen_indices(const asset::Mesh& mesh);

}  // namespace engine::render
