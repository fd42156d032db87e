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
  // Applies the saved theme to the toolkit, loads the brand textures, connects the backend's
  // repaint requests to the window and hands it the characters the state starts with.
  static std::unique_ptr<AppWindow> create(platform::UiContext& ui, std::unique_ptr<app::OrvexaApp> app);

  // One frame: backend events, then the signed-out page or the signed-in window.
  void update(platform::UiContext& ui) override;
  // Hands the window the characters the state met since the last frame.
  void between_frames(platform::UiContext& ui) override;

  app::OrvexaApp& app() { return *app_; }
  const BrandTextures& brand() const { return brand_; }

 private:
  AppWindow(std::unique_ptr<app::OrvexaApp> app, BrandTextures brand);
  // Styles the toolkit for the state's theme when it changed.
  void follow_theme(platform::UiContext& ui);

  std::unique_ptr<app::OrvexaApp> app_;
  BrandTextures brand_;
  theme::ThemeMode applied_theme_;
  std::size_t characters_shown_ = 0;  // generation of the state's characters handed over
};

}  // namespace orvexa::ui
