#include "app/app.hpp"

namespace orvexa::app {

void OrvexaApp::process_backend_events() {
  if (backend) {
    for (auto& event : backend->drain_events()) apply_backend_event(std::move(event));
  }
  run_event_after_steps();
}

// Events are taken off the queue every frame so it never grows; their effects on the state
// arrive with the event handling.
void OrvexaApp::apply_backend_event(net::BackendEvent) {}

void OrvexaApp::run_event_after_steps() {
  const auto t = now();
  if (lockout_until && t >= *lockout_until) lockout_until.reset();
  std::erase_if(toasts, [&](const Toast& toast) { return t - toast.created >= TOAST_LIFETIME; });
}

}  // namespace orvexa::app
