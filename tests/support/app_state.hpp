#pragma once
// The controller's state for tests to arrange: what only the controller changes in the
// program, a test sets directly to build the situation it checks.

#include "app/app.hpp"

namespace orvexa::app {

struct StateAccess {
  static AppState& of(OrvexaApp& app) { return app.s_; }
};

// Found by argument-dependent lookup wherever a test holds an OrvexaApp.
inline AppState& state_of(OrvexaApp& app) { return StateAccess::of(app); }
inline const AppState& state_of(const OrvexaApp& app) { return app.state(); }

}  // namespace orvexa::app
