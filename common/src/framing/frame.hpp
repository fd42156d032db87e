#pragma once
// Records on an ordered byte stream: each record is one frame, a 4-byte big-endian body
// length followed by the record's encoding.

#include <cstddef>

namespace orvexa::framing {

// The largest frame body accepted or sent (exactly this many bytes is allowed).
inline constexpr std::size_t MAX_FRAME_LEN = 67'108'864;

}  // namespace orvexa::framing
