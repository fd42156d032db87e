#pragma once
// How a handler says no: an error code and message that become `Response::Error`.

#include "protocol/records.hpp"

#include <cassert>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

namespace orvexa::test_server {

struct Refusal {
  protocol::ErrorCode code;
  std::string message;
};

// A value, or the refusal to send instead.
template <typename T>
class [[nodiscard]] Checked {
 public:
  Checked(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Checked(Refusal refusal) : state_(std::in_place_index<1>, std::move(refusal)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  const Refusal& refusal() const& { assert(!ok()); return std::get<1>(state_); }
  Refusal&& refusal() && { assert(!ok()); return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, Refusal> state_;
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
