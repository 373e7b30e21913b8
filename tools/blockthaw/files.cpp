#include "tools/blockthaw/files.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace blockthaw {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now; returns 0 or the errno of a failed close.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

constexpr std::size_t unknown_size_start = std::size_t{1} << 16;

}  // namespace

Memory::Memory(Memory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Memory& Memory::operator=(Memory&& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    return *this;
}

Memory::~Memory() {
    if (size_ > 0) ::munmap(data_, size_);
}

int Memory::allocate(std::size_t bytes) {
    Memory fresh;
    if (bytes > 0) {
        void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) return errno;
        // Huge pages turn a storm of page faults over a large image into a few hundred.
        ::madvise(data, bytes, MADV_HUGEPAGE);
        fresh.data_ = data;
        fresh.size_ = bytes;
    }
    *this = std::move(fresh);
    return 0;
}

FileBytes read_whole_file(const char* path) {
    FileBytes file;
    FileDescriptor fd(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        file.error = errno;
        return file;
    }
    // One byte more than the size, so that the end shows without growing.
    std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : unknown_size_start;
    if ((file.error = file.memory.allocate(capacity)) != 0) return file;
    for (;;) {
        if (file.size == capacity) {
            Memory grown;
            if ((file.error = grown.allocate(capacity * 2)) != 0) return file;
            std::memcpy(grown.data(), file.memory.data(), file.size);
            file.memory = std::move(grown);
            capacity *= 2;
        }
        const ssize_t got = ::read(fd.get(), file.memory.data() + file.size, capacity - file.size);
        if (got == 0) return file;
        if (got < 0 && errno != EINTR) {
            file.error = errno;
            return file;
        }
        if (got > 0) file.size += static_cast<std::size_t>(got);
    }
}

int write_whole_file(const char* path, const std::uint8_t* bytes, std::size_t size) {
    FileDescriptor fd(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd.get() < 0) return errno;
    struct stat info {};
    const bool regular = ::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
    std::size_t done = 0;
    int error = 0;
    while (done < size) {
        const ssize_t put = ::write(fd.get(), bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) {
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(put);
    }
    // An existing file is overwritten in place and then cut to what was written: the same result
    // as truncating it first, without freeing all its blocks and, on ext4, a forced flush at close
    // of a file that was truncated to zero and rewritten.
    if (regular && ::ftruncate(fd.get(), static_cast<off_t>(done)) != 0 && error == 0) error = errno;
    const int closed = fd.close();
    return error != 0 ? error : closed;
}

}  // namespace blockthaw
