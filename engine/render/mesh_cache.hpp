#pragma once
// Meshes on the GPU: one interleaved vertex buffer and one 32-bit index buffer per mesh asset,
// shared by every entity drawing it. A mesh is first uploaded once into device-local memory; a
// mesh that changes after that is written by the CPU straight into host-visible buffers, so its
// updates never wait for the GPU.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <utility>  // engine/asset/handle.hpp uses std::exchange without including it

#include "engine/asset/handle.hpp"
#include "engine/asset/mesh.hpp"
#include "engine/render/gpu/resources.hpp"
#include "engine/render/gpu/retire.hpp"

namespace engine::render {

struct GpuMesh {
    Buffer vertices;
    Buffer indices;
    uint32_t index_count = 0;
    VkPrimitiveTopology topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
};

// Mapped, host-coherent buffers usable as vertex and index buffers, with power-of-two capacities.
// A buffer comes back once the last frame reading it has finished, and the next request of its
// capacity takes it again; buffers left unused for a while are freed.
class HostBufferPool {
public:
    static constexpr VkDeviceSize min_capacity = 4096;

    // A buffer of at least `bytes`: an idle one of the right capacity, or a new one.
    Result<Buffer> take(GpuContext& gpu, VkDeviceSize bytes);
    // Keeps `buffer` for reuse.
    void give_back(Buffer buffer);
    // Starts round `round` of use; frees the buffers idle since before `oldest_kept`.
    void begin_round(uint64_t round, uint64_t oldest_kept);
    size_t idle() const { return idle_.size(); }

private:
    struct Idle {
        Buffer buffer;
        uint64_t since = 0;  // round it came back in
    };
    std::vector<Idle> idle_;
    uint64_t round_ = 0;
};

class MeshCache {
public:
    explicit MeshCache(GpuContext& gpu) : gpu_(&gpu), pool_(std::make_shared<HostBufferPool>()) {}

    // The GPU copy of `mesh`, made on first use; null (logged once) when it cannot be made. Only the
    // first copy of a mesh waits for the GPU: once changed, its copies are written in place.
    const GpuMesh* get(asset::AssetId id, const asset::Mesh& mesh);
    // Drops the GPU copy (it is remade on next use); frames in flight keep it alive through `retired`,
    // and the buffers of a changing mesh go back to the pool once they are released.
    void invalidate(asset::AssetId id, RetiredObjects& retired);
    size_t size() const { return meshes_.size(); }
    // Whether `id` counts as changing: its next copies go to host-visible memory without a wait.
    bool changing(asset::AssetId id) const { return changed_.contains(id); }
    const HostBufferPool& pool() const { return *pool_; }

private:
    Result<std::shared_ptr<GpuMesh>> upload_static(const asset::Mesh& mesh);
    Result<std::shared_ptr<GpuMesh>> write_changing(const asset::Mesh& mesh);
    void begin_round();

    GpuContext* gpu_;
    std::unordered_map<asset::AssetId, std::shared_ptr<GpuMesh>> meshes_;
    std::unordered_map<asset::AssetId, bool> failed_;
    // Changing meshes and the round of their last change. A round is the span from a batch of
    // invalidations to the next: a frame, for a renderer that invalidates before it draws.
    std::unordered_map<asset::AssetId, uint64_t> changed_;
    std::shared_ptr<HostBufferPool> pool_;
    uint64_t round_ = 0;
    bool drawn_this_round_ = false;
};

// Interleaves the mesh's attributes; neutral values where one is missing.
std::vector<std::byte> interleave_vertices(const asset::Mesh& mesh);
// The mesh's indices widened to 32 bits, or 0..n-1 when it has none.
std::vector<uint32_t> widen_indices(const asset::Mesh& mesh);

}  // namespace engine::render
