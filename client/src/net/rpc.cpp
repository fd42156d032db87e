#include "net/rpc.hpp"

#include "protocol/debug.hpp"

namespace orvexa::net {

std::string unexpected_text(std::string_view prefix, const protocol::Response& reply) {
  std::string text(prefix);
  text += protocol::debug_text(reply);
  return text;
}

std::string outcome_text(const Result<protocol::Response>& outcome, std::string_view unexpected_prefix) {
  if (!outcome.ok()) return outcome.error().full();
  if (auto* refused = outcome.value().get_if<protocol::Response::Error>()) return refused->message;
  return unexpected_text(unexpected_prefix, outcome.value());
}

}  // namespace orvexa::net
