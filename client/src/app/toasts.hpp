#pragma once
// The toast stack: raised by outcomes, oldest first, at most MAX_TOASTS, each gone TOAST_LIFETIME
// after it was raised.

#include "app/types.hpp"

#include <string>
#include <vector>

namespace orvexa::app {

// Appends a toast raised at `now`; the oldest goes when that makes more than MAX_TOASTS.
void push_toast(std::vector<Toast>& toasts, std::string message, ToastKind kind, Clock::time_point now);

// Removes every toast that is TOAST_LIFETIME old or older at `now`.
void expire_toasts(std::vector<Toast>& toasts, Clock::time_point now);

}  // namespace orvexa::app
