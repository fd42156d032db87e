// Requests are what the server side (and the test server) decodes.
#include "record_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return orvexa::fuzz::check_record<orvexa::protocol::Request>(data, size, [](const auto&) {});
}
