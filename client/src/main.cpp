// The program: logging, the command line, then the window with the application in it.

#include "app/app.hpp"
#include "app/identity.hpp"
#include "app/launch.hpp"
#include "brand/brand.hpp"
#include "logging/logging.hpp"
#include "platform/platform.hpp"
#include "platform/window.hpp"
#include "tls/cert_bundle.hpp"
#include "ui/app_window.hpp"

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace orvexa;

  auto filter = platform::env_var(logging::FILTER_ENV);
  logging::install(filter && logging::valid_filter(*filter) ? *filter : std::string(logging::DEFAULT_FILTER));

  // The shared library finds certificate folders below the user's folders.
  tls::set_user_folders({platform::home_dir, platform::config_dir});

  const std::vector<std::string> args = platform::program_arguments(argc, argv);
  auto outcome = app::parse_command_line(args, {platform::env_var, platform::home_dir()});
  if (auto* exit = std::get_if<app::LaunchExit>(&outcome)) {
    std::fputs(exit->out.c_str(), stdout);
    std::fputs(exit->err.c_str(), stderr);
    return exit->status;
  }
  app::LaunchConfig launch = std::get<app::LaunchConfig>(std::move(outcome));

  platform::WindowOptions options{
      .title = app::PRODUCT_NAME,
      .app_id = app::APPLICATION_ID,
      .width = 1260,
      .height = 800,
      .min_width = 800,
      .min_height = 560,
      .icon = brand::load_window_icon(),
      .font_dir = platform::font_dir(),
  };
  auto status = platform::run_window(options, [&](platform::UiContext& ui) -> Result<std::unique_ptr<platform::FrameHandler>> {
    auto created = app::OrvexaApp::create(std::move(launch));
    if (!created) return std::move(created).error();
    return std::unique_ptr<platform::FrameHandler>(ui::AppWindow::create(ui, std::move(*created)));
  });
  if (!status) {
    std::fputs(fmt::format("Error: {:#}\n", std::move(status).error().context("window layer failed")).c_str(), stderr);
    return 1;
  }
  return 0;
}
