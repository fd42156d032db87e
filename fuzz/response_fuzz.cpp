// Replies come from the server: the client's first contact with hostile bytes.
#include "protocol/debug.hpp"
#include "record_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return orvexa::fuzz::check_record<orvexa::protocol::Response>(
      data, size, [](const orvexa::protocol::Response& r) { (void)orvexa::protocol::debug_text(r); });
}
