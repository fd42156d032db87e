#pragma once
// One-line debug texts of the records a user or a log may see, in the form
//   DirListing { path: "/srv", canonical_path: "/srv", entries: [] }
// Texts are quoted and escaped, optionals are None / Some(..), lists are [a, b].
// The private key of an EnrollOk reply is never written; REDACTED_MARKER stands in.
// Request and StreamChunk have none on purpose: a request may carry a password.
//
// fmt: "{}" and "{:?}" both give the debug text, e.g. fmt::format("unexpected response: {:?}", r).

#include "protocol/records.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace orvexa::protocol {

inline constexpr std::string_view REDACTED_MARKER = "<redacted>";

std::string debug_text(const Response& r);
std::string debug_text(const WatchEvent& e);
std::string debug_text(ErrorCode c);
std::string debug_text(EntryKind k);
std::string debug_text(const FileEntry& e);
std::string debug_text(const FileProperties& p);
std::string debug_text(const MountInfo& m);
std::string debug_text(const DiskSpaceInfo& d);

// A text in double quotes with the debug escapes (\\ \" \t \r \n \0, \u{hex} for other
// non-printable characters, \xNN for bytes that are not UTF-8).
std::string debug_quoted(std::string_view text);

namespace detail {
struct DebugFormatter {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '?') ++it;
    if (it != ctx.end() && *it != '}') throw fmt::format_error("only {} or {:?} for protocol records");
    return it;
  }
};
}  // namespace detail

}  // namespace orvexa::protocol

#define ORVEXA_PROTOCOL_DEBUG_FORMATTER(Type)                                        \
  template <>                                                                        \
  struct fmt::formatter<Type> : orvexa::protocol::detail::DebugFormatter {           \
    template <typename FormatContext>                                                \
    auto format(const Type& v, FormatContext& ctx) const {                           \
      auto text = orvexa::protocol::debug_text(v);                                   \
      return std::copy(text.begin(), text.end(), ctx.out());                         \
    }                                                                                \
  };

ORVEXA_PROTOCOL_DEBUG_FORMATTER(orvexa::protocol::Response)
ORVEXA_PROTOCOL_DEBUG_FORMATTER(orvexa::protocol::WatchEvent)
ORVEXA_PROTOCOL_DEBUG_FORMATTER(orvexa::protocol::ErrorCode)
ORVEXA_PROTOCOL_DEBUG_FORMATTER(orvexa::protocol::EntryKind)
ORVEXA_PROTOCOL_DEBUG_FORMATTER(orvexa::protocol::FileEntry)
ORVEXA_PROTOCOL_DEBUG_FORMATTER(orvexa::protocol::FileProperties)
ORVEXA_PROTOCOL_DEBUG_FORMATTER(orvexa::protocol::MountInfo)
ORVEXA_PROTOCOL_DEBUG_FORMATTER(orvexa::protocol::DiskSpaceInfo)

#undef ORVEXA_PROTOCOL_DEBUG_FORMATTER
