/*
 * Runs arbitrary bytes through the watch event decoder, the shared round-trip check and the debug
 * text.
 */
#include "protocol/debug.hpp"
#include "record_fuzz.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return orvexa::fuzz::check_record<orvexa::protocol::WatchEvent>(
      data, size, [](const orvexa::protocol::WatchEvent& e) { (void)orvexa::protocol::debug_text(e); });
}
