/*
 * Turns a file of BC6H blocks into a file of raw RGB floats, holding both whole in memory. A step
 * that fails returns at once with a message, so the output file is not opened until decoding has
 * finished. The input is read before the sizes are parsed, so an unreadable input is reported
 * ahead of a bad WIDTH.
 */
#include "tools/blockthaw/cli.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/blockthaw/args.hpp"
#include "tools/blockthaw/files.hpp"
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

}  // namespace

int main(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        // Runs before the count check, so a malformed argument gives 101 even when too few are
        // given.
        if (!is_valid_utf8(argv[i])) return fail("argument " + std::to_string(i) + " is not valid UTF-8");
    }
    if (argc < 5) {
        std::fputs("usage: blockthaw IN OUT WIDTH HEIGHT [signed]\n", stderr);
        return status_usage;
    }
    const FileBytes input = read_whole_file(argv[1]);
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
    // decode_image needs zeroed memory, since tiles the input doesn't reach are left untouched. A
    // 5 x 5 image takes 5 * 5 * 12 = 300 bytes here, while its input is four 16-byte blocks.
    Memory image;
    if (const int error = image.allocate(bytes->output); error != 0) {
        return fail(system_error(("allocate image of " + std::to_string(bytes->output) + " bytes").c_str(), error));
    }
    decode_image({input.memory.data(), input.size}, width, height, signedness, reinterpret_cast<float*>(image.data()));
    if (const int error = write_whole_file(argv[2], image.data(), bytes->output); error != 0) {
        return fail(system_error("write output", error));
    }
    return 0;
}

}  // namespace blockthaw
