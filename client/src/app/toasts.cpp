/*
 * Keeps toasts in the order they were raised, so dropping the front one removes the oldest; the
 * app's own push supplies the list and the current time.
 */
#include "app/toasts.hpp"

#include "app/app.hpp"

namespace orvexa::app {

void push_toast(std::vector<Toast>& toasts, std::string message, ToastKind kind, Clock::time_point now) {
  toasts.push_back(Toast{std::move(message), now, kind});
  if (toasts.size() > MAX_TOASTS) toasts.erase(toasts.begin());
}

void expire_toasts(std::vector<Toast>& toasts, Clock::time_point now) {
  std::erase_if(toasts, [now](const Toast& t) { return now - t.created >= TOAST_LIFETIME; });
}

void OrvexaApp::push_toast(std::string message, ToastKind kind) {
  // Must come before the move below, which gives the text away.
  s_.seen_characters.add(message);
  app::push_toast(s_.overlays.toasts, std::move(message), kind, now());
}

}  // namespace orvexa::app
