#pragma once
// What the real-window tests share: the window's options, reading pixels of the frame just
// drawn, and saving the whole frame as a PNG to look at.

#include "app/app.hpp"
#include "app/identity.hpp"
#include "fake_backend.hpp"
#include "platform/window.hpp"
#include "theme/palette.hpp"
#include "ui/app_window.hpp"
#include "ui/widgets/item_log.hpp"
#include "ui/widgets/widgets.hpp"
#include "app_state.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvexa {

inline platform::WindowOptions options() {
  return {.title = app::PRODUCT_NAME,
          .app_id = app::APPLICATION_ID,
          .width = 1260,
          .height = 800,
          .min_width = 800,
          .min_height = 560,
          .icon = std::nullopt,
          .font_dir = ORVEXA_TEST_FONT_DIR};
}

struct Pixel {
  int r, g, b;
};

// Reads one pixel of the frame just drawn (before it is presented), in window coordinates
// from the top left.
inline Pixel read_pixel(platform::Window& w, int x, int y) {
  int fb_w = 0, fb_h = 0;
  glfwGetFramebufferSize(w.handle(), &fb_w, &fb_h);
  unsigned char px[4] = {};
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, fb_h - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return {px[0], px[1], px[2]};
}

inline void expect_colour(Pixel got, theme::Color want, const std::string& where) {
  EXPECT_NEAR(got.r, want.r, 2) << where;
  EXPECT_NEAR(got.g, want.g, 2) << where;
  EXPECT_NEAR(got.b, want.b, 2) << where;
}

namespace detail {
inline void png_chunk(std::ofstream& out, const char* type, const std::vector<unsigned char>& data) {
  auto be32 = [&](std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    out.write(reinterpret_cast<const char*>(b), 4);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  out.write(type, 4);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  // zlib answers a null buffer with its initial value, which would drop the type's sum.
  if (!data.empty()) crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
  be32(static_cast<std::uint32_t>(crc));
}
}  // namespace detail

// Writes the frame just drawn as an RGB PNG.
inline void save_png(platform::Window& w, const std::filesystem::path& file) {
  int width = 0, height = 0;
  glfwGetFramebufferSize(w.handle(), &width, &height);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  std::vector<unsigned char> raw;  // filter byte 0, then the row, top row first
  raw.reserve(rgb.size() + static_cast<std::size_t>(height));
  for (int y = height - 1; y >= 0; --y) {
    raw.push_back(0);
    const auto* row = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    raw.insert(raw.end(), row, row + static_cast<std::size_t>(width) * 3);
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packed_size);
  compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(packed_size);

  std::ofstream out(file, std::ios::binary);
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::vector<unsigned char> header(13);
  for (int i = 0; i < 4; ++i) {
    header[i] = static_cast<unsigned char>(width >> (24 - 8 * i));
    header[4 + i] = static_cast<unsigned char>(height >> (24 - 8 * i));
  }
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  detail::png_chunk(out, "IHDR", header);
  detail::png_chunk(out, "IDAT", packed);
  detail::png_chunk(out, "IEND", {});
}

// The app on the recording fake backend in a real window, in the theme the test names, with
// the views' and the dialogs' item logs installed. `Base` is the test's own gtest base.
template <typename Base>
class FakeBackendWindow : public Base {
 protected:
  virtual theme::ThemeMode theme_mode() const = 0;

  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display: run under xvfb-run";
    auto w = platform::Window::open(options());
    ASSERT_TRUE(w.ok()) << fmt::format("{:#}", w.error());
    window = std::move(*w);
    auto state = std::make_unique<app::OrvexaApp>(std::make_unique<testing::FakeBackend>());
    state_of(*state).view.theme = theme_mode();
    app = ui::AppWindow::create(*window, std::move(state));
    ui::set_item_log(&log);
  }
  void TearDown() override {
    ui::set_item_log(nullptr);
    app.reset();
    window.reset();
  }

  // Signed in as alice@files.example in /srv/data, the local pane in /home/alice.
  app::OrvexaApp& signed_in() {
    auto& state = app->app();
    state_of(state).sign_in.logged_in = true;
    state_of(state).session.signed_in_user = "alice";
    state_of(state).session.signed_in_host = "files.example";
    state_of(state).remote.dir = "/srv/data";
    state_of(state).local.dir = "/home/alice";
    return state;
  }

  // Draws n frames and presents all but the last, which stays in the back buffer to be read.
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      if (i > 0) window->present();
      log.clear();
      window->draw(*app);
    }
  }

  std::unique_ptr<platform::Window> window;
  std::unique_ptr<ui::AppWindow> app;
  ui::ItemLog log;  // what the views and dialogs drew
};

}  // namespace orvexa
