#pragma once
// One handler per request that is answered by a single reply.

#include "context.hpp"
#include "protocol/records.hpp"

#include <cstdint>

namespace orvexa::test_server {

// Entries a folder scan for properties examines before it reports a partial count.
inline constexpr std::uint64_t kPropertiesScanBudget = 250'000;
// The most search hits one reply carries, whatever the client asks for.
inline constexpr std::uint64_t kSearchResultCap = 10'000;

// Whether the request continues on its stream after the reply (file reads and writes,
// folder watches); those are served by the stream handlers instead.
bool is_stream_request(const protocol::Request& request);

// Answers one request. Everything but Hello, Login and EnrollClient needs a signed-in
// session.
protocol::Response handle_request(ServerContext& ctx, Session& session, const protocol::Request& request);

}  // namespace orvexa::test_server
