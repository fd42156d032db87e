#pragma once
// How a handler says no: an error code and message that become `Response::Error`.

#include "error/error.hpp"
#include "protocol/records.hpp"

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace orvexa::test_server {

// What a step of a handler returns: Result<T, Refusal>, the value or the refusal to send.
struct Refusal {
  protocol::ErrorCode code;
  std::string message;
};

// Maps a system error to the closest error code; the message reads "{what} {path}: {reason}".
Refusal refusal_from_error(std::error_code ec, std::string_view what, std::string_view path);
inline Refusal refusal_from_errno(int err, std::string_view what, std::string_view path) {
  return refusal_from_error(std::error_code(err, std::generic_category()), what, path);
}

inline protocol::Response error_response(Refusal r) {
  return protocol::Response{protocol::Response::Error{r.code, std::move(r.message)}};
}

}  // namespace orvexa::test_server
