#pragma once
// Whole-file reading and writing for the blockthaw command line, and the memory it decodes into.

#include <cstddef>
#include <cstdint>

namespace blockthaw {

// Zeroed anonymous memory straight from the kernel, on huge pages where the kernel offers them.
class Memory {
public:
    Memory() = default;
    Memory(Memory&& other) noexcept;
    Memory& operator=(Memory&& other) noexcept;
    ~Memory();

    // Replaces the memory by bytes of zeroed memory; returns 0 or the errno of the failed mapping.
    int allocate(std::size_t bytes);
    std::uint8_t* data() const { return static_cast<std::uint8_t*>(data_); }
    std::size_t size() const { return size_; }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

struct FileBytes {
    Memory memory;
    std::size_t size = 0;  // bytes read, from memory.data()
    int error = 0;         // errno of the failure, 0 on success
};

// Reads the whole file at path; works for pipes and other files whose size is not known up front.
FileBytes read_whole_file(const char* path);

// Makes the file at path (created when missing) hold exactly the size bytes at bytes. Returns 0 or
// the errno of the failure, after which a regular file holds what was written.
int write_whole_file(const char* path, const std::uint8_t* bytes, std::size_t size);

}  // namespace blockthaw
