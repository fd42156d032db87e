#pragma once
// The backend's way to wake the window: a repaint request that any thread may make.

namespace orvexa::platform {

class RepaintRequester {
 public:
  virtual ~RepaintRequester() = default;
  // Marks the window for redrawing and wakes its loop; returns at once, from any thread.
  virtual void request_repaint() = 0;
};

}  // namespace orvexa::platform
