#include "net/cancel_interrupt.hpp"

#include <asio/post.hpp>

namespace orvexa::net {

CancelInterrupt::CancelInterrupt(asio::any_io_executor strand, TransferControl control)
    : strand_(std::move(strand)), control_(std::move(control)) {
  std::weak_ptr<State> weak = state_;
  control_.set_wake([strand = strand_, weak] {
    asio::post(strand, [weak] {
      if (auto state = weak.lock()) state->fire();
    });
  });
}

void CancelInterrupt::State::fire() {
  if (fired) return;
  fired = true;
  // A copy: an operation that ends inside emit() leaves the list.
  const auto signals = waiting;
  for (const auto& signal : signals) signal->emit(asio::cancellation_type::terminal);
}

CancelInterrupt::~CancelInterrupt() { control_.set_wake({}); }

Error interrupted_by_cancel() { return Error("cancelled"); }

}  // namespace orvexa::net
