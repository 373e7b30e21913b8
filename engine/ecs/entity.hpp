#pragma once
// Entity ids (index + generation) and the allocator that recycles indices.

#include <cstdint>
#include <functional>
#include <vector>

#include <fmt/format.h>

namespace engine::ecs {

// Change ticks: a counter the world advances around every system run. 64 bits never wrap.
using Tick = uint64_t;

// An entity id. Generation 0 is never alive, so a default `Entity{}` names no entity.
struct Entity {
    uint32_t index = 0;
    uint32_t generation = 0;

    // The id that names no entity.
    static constexpr Entity none() { return Entity{}; }
    bool is_none() const { return generation == 0; }
    uint64_t bits() const { return (uint64_t{generation} << 32) | index; }

    friend bool operator==(Entity, Entity) = default;
    friend auto operator<=>(Entity a, Entity b) { return a.bits() <=> b.bits(); }
};

// Hands out entity ids; a despawned index is reused with the next generation.
class EntityAllocator {
public:
    Entity allocate();
    // False when `entity` was not alive.
    bool free(Entity entity);
    bool alive(Entity entity) const {
        return entity.index < generations_.size() && generations_[entity.index] == entity.generation &&
               live_[entity.index];
    }
    // One past the highest index ever handed out.
    uint32_t index_bound() const { return static_cast<uint32_t>(generations_.size()); }
    // The alive entity at `index`, or none.
    Entity at(uint32_t index) const {
        return index < generations_.size() && live_[index] ? Entity{index, generations_[index]} : Entity::none();
    }
    uint32_t alive_count() const { return alive_count_; }

private:
    std::vector<uint32_t> generations_;
    std::vector<uint8_t> live_;
    std::vector<uint32_t> free_;
    uint32_t alive_count_ = 0;
};

}  // namespace engine::ecs

template <>
struct std::hash<engine::ecs::Entity> {
    size_t operator()(engine::ecs::Entity e) const noexcept { return std::hash<uint64_t>{}(e.bits()); }
};

// Written "{index}v{generation}", as in logs.
template <>
struct fmt::formatter<engine::ecs::Entity> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(engine::ecs::Entity e, Context& ctx) const {
        return fmt::format_to(ctx.out(), "{}v{}", e.index, e.generation);
    }
};
