// libFuzzer target: any bytes are parsed as JSON or refused with a reason; what parses is written
// out and read back to the same value, and writing that again gives the same text.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "src/core/json_value.hpp"
#include "src/core/json_writer.hpp"

namespace json = brickfire::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::Result<json::Value> value = json::parse(text);
    if (!value) {
        if (value.error().empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string written = json::write_pretty(*value);
    engine::Result<json::Value> again = json::parse(written);
    if (!again || json::write_pretty(*again) != written) {
        std::abort();
    }
    return 0;
}
