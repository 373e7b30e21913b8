#include "tools/blockthaw/cli.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "tools/blockthaw/args.hpp"
#include "tools/blockthaw/image.hpp"

namespace blockthaw {
namespace {

constexpr int status_usage = 2;
constexpr int status_failure = 101;

int fail(const std::string& message) {
    std::fprintf(stderr, "blockthaw: %s\n", message.c_str());
    return status_failure;
}

std::string system_error(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and returns 0 or the errno of a failed close.
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

struct Input {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    int error = 0;
};

// Reads the whole file; works for pipes and other files whose size is not known up front.
Input read_whole_file(const char* path) {
    Input input;
    FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0) {
        input.error = errno;
        return input;
    }
    std::size_t capacity = info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16;
    input.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    for (;;) {
        if (input.size == capacity) {
            auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(capacity * 2);
            std::memcpy(grown.get(), input.bytes.get(), input.size);
            input.bytes = std::move(grown);
            capacity *= 2;
        }
        const ssize_t got = ::read(file.get(), input.bytes.get() + input.size, capacity - input.size);
        if (got == 0) return input;
        if (got < 0 && errno != EINTR) {
            input.error = errno;
            return input;
        }
        if (got > 0) input.size += static_cast<std::size_t>(got);
    }
}

// Zeroed memory for the decoded image, straight from the kernel so untouched parts cost nothing.
class ImageMemory {
public:
    ImageMemory() = default;
    ImageMemory(const ImageMemory&) = delete;
    ImageMemory& operator=(const ImageMemory&) = delete;
    ~ImageMemory() {
        if (size_ > 0) ::munmap(data_, size_);
    }
    // Maps bytes of zeroed memory; returns 0 or the errno of the failed mapping.
    int allocate(std::size_t bytes) {
        if (bytes == 0) return 0;
        void* data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) return errno;
        // Huge pages turn a storm of page faults over the image into a few hundred.
        ::madvise(data, bytes, MADV_HUGEPAGE);
        data_ = data;
        size_ = bytes;
        return 0;
    }
    float* floats() const { return static_cast<float*>(data_); }
    const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(data_); }

private:
    void* data_ = nullptr;
    std::size_t size_ = 0;
};

// Creates or truncates path and writes all of bytes; returns 0 or the errno of the failure.
int write_whole_file(const char* path, const std::uint8_t* bytes, std::size_t size) {
    FileDescriptor file(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) return errno;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(file.get(), bytes + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        done += static_cast<std::size_t>(put);
    }
    return file.close();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        if (!is_valid_utf8(argv[i])) return fail("argument " + std::to_string(i) + " is not valid UTF-8");
    }
    if (argc < 5) {
        std::fputs("usage: blockthaw IN OUT WIDTH HEIGHT [signed]\n", stderr);
        return status_usage;
    }
    const Input input = read_whole_file(argv[1]);
    if (input.error != 0) return fail(system_error("read input", input.error));

    std::uint64_t size[2];
    const char* names[2] = {"WIDTH", "HEIGHT"};
    for (int i = 0; i < 2; ++i) {
        const auto parsed = parse_u64(argv[3 + i]);
        if (const ParseError* error = std::get_if<ParseError>(&parsed)) {
            return fail(std::string("parse ") + names[i] + " \"" + argv[3 + i] + "\": " + describe(*error));
        }
        size[i] = std::get<std::uint64_t>(parsed);
    }
    const std::uint64_t width = size[0];
    const std::uint64_t height = size[1];
    const Signedness signedness =
        argc > 5 && std::string_view(argv[5]) == "signed" ? Signedness::signed_half : Signedness::unsigned_half;

    const auto bytes = image_bytes(width, height);
    if (!bytes) {
        return fail("image too large: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels cannot be held in memory");
    }
    ImageMemory image;
    if (const int error = image.allocate(bytes->output); error != 0) {
        return fail(system_error(("allocate image of " + std::to_string(bytes->output) + " bytes").c_str(), error));
    }
    decode_image({input.bytes.get(), input.size}, width, height, signedness, image.floats());
    if (const int error = write_whole_file(argv[2], image.bytes(), bytes->output); error != 0) {
        return fail(system_error("write output", error));
    }
    return 0;
}

}  // namespace blockthaw
