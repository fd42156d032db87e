#include "app/app.hpp"

#include "app/settings_files.hpp"
#include "local_fs/local_fs.hpp"

#include <algorithm>
#include <cctype>

namespace orvexa::app {
namespace {

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

std::string lossy_text(const std::filesystem::path& p) {
  auto u8 = p.u8string();
  return std::string(u8.begin(), u8.end());
}

}  // namespace

Result<std::unique_ptr<OrvexaApp>> OrvexaApp::create(platform::UiContext& ui, LaunchConfig launch,
                                                     const BackendFactory& make_backend) {
  std::unique_ptr<OrvexaApp> app(new OrvexaApp());

  const AppSettings settings = read_settings_file().value_or(AppSettings{});
  app->theme = settings.theme;
  app->split_local_pane = settings.split_local_pane;

  theme::apply_theme(ui.imgui(), app->theme);
  app->brand = brand::BrandTextures::load(ui.imgui());

  auto backend = make_backend();
  if (!backend) return std::move(backend).error();
  app->backend = std::move(*backend);
  app->backend->set_repaint_ctx(ui.repaint_handle());

  app->saved_profiles = read_profiles_file();

  app->protocol = blank(launch.protocol) ? std::string("quic://") : std::move(launch.protocol);
  app->server_input = std::move(launch.server);
  app->tls_server_name = std::move(launch.server_name);
  app->certs_dir = launch.certs ? lossy_text(*launch.certs) : std::string();
  app->username = std::move(launch.username);

  // The home folder, hidden items left out; a folder that cannot be listed stays, empty.
  app->local_dir = local_fs::default_local_dir();
  if (auto listing = local_fs::list_local_dir(app->local_dir, false)) {
    app->local_dir = std::move(listing->dir);
    app->local_entries = std::move(listing->entries);
  }
  app->local_path_text = lossy_text(app->local_dir);

  app->last_refresh = Clock::now();
  return app;
}

void OrvexaApp::push_toast(std::string message, ToastKind kind) {
  toasts.push_back(Toast{std::move(message), Clock::now(), kind});
  if (toasts.size() > MAX_TOASTS) toasts.erase(toasts.begin());
}

void OrvexaApp::process_backend_events() {
  if (backend) {
    for (auto& event : backend->drain_events()) apply_backend_event(std::move(event));
  }
  run_event_after_steps();
}

void OrvexaApp::run_event_after_steps() {
  const auto now = Clock::now();
  if (lockout_until && now >= *lockout_until) lockout_until.reset();
  std::erase_if(toasts, [&](const Toast& t) { return now - t.created >= TOAST_LIFETIME; });
}

}  // namespace orvexa::app
