#pragma once
// The window layer's object: owns the controller, turns each frame's toolkit input into the
// controller's record, and draws the panels and views in the frame order.

#include "app/app.hpp"
#include "platform/window.hpp"
#include "theme/palette.hpp"
#include "ui/brand_textures.hpp"

#include <memory>

namespace orvexa::ui {

class AppWindow final : public platform::FrameHandler {
 public:
  // Applies the saved theme to the toolkit, loads the brand textures and connects the
  // backend's repaint requests to the window.
  static std::unique_ptr<AppWindow> create(platform::UiContext& ui, std::unique_ptr<app::OrvexaApp> app);

  // One frame: backend events, then the signed-out page or the signed-in window.
  void update(platform::UiContext& ui) override;

  app::OrvexaApp& app() { return *app_; }
  const BrandTextures& brand() const { return brand_; }

 private:
  AppWindow(std::unique_ptr<app::OrvexaApp> app, BrandTextures brand);
  // Styles the toolkit for the state's theme when it changed.
  void follow_theme(platform::UiContext& ui);

  std::unique_ptr<app::OrvexaApp> app_;
  BrandTextures brand_;
  theme::ThemeMode applied_theme_;
};

}  // namespace orvexa::ui
