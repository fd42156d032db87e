#pragma once
// A frame drawn around what is drawn inside it: fill, stroke, corner radius and inner margin,
// sized by its content (at least as wide as asked).

#include "app/geometry.hpp"
#include "theme/palette.hpp"

#include <imgui.h>

namespace orvexa::ui {

struct FrameLook {
  theme::Color fill;
  theme::Color stroke;
  float stroke_width = 1.0f;
  float rounding = 0;
  ImVec2 margin{};      // in points: left and right, top and bottom
  float min_width = 0;  // in pixels, margins included; 0: as wide as the content
};

// Opens the frame; its content is drawn while the object lives, and the frame is painted
// behind it when it goes.
class CardFrame {
 public:
  CardFrame(const FrameLook& look, const char* id);
  ~CardFrame();
  CardFrame(const CardFrame&) = delete;
  CardFrame& operator=(const CardFrame&) = delete;

 private:
  FrameLook look_;
  ImVec2 start_;
  ImVec2 margin_;
  ImDrawListSplitter splitter_;
};

}  // namespace orvexa::ui
