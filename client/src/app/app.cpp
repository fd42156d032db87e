#include "app/app.hpp"

#include "app/settings_files.hpp"
#include "local_fs/local_fs.hpp"
#include "net/remote_backend.hpp"
#include "text/path_text.hpp"

#include <algorithm>
#include <cctype>

namespace orvexa::app {
namespace {

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

OrvexaApp::OrvexaApp(std::unique_ptr<net::Backend> backend_, ClockSource clock)
    : backend(std::move(backend_)), clock_(std::move(clock)) {
  last_refresh = now();
}

Result<std::unique_ptr<OrvexaApp>> OrvexaApp::create(LaunchConfig launch) {
  return create(std::move(launch), [] {
    auto made = net::RemoteBackend::create();
    if (!made) return Result<std::unique_ptr<net::Backend>>(std::move(made).error());
    return Result<std::unique_ptr<net::Backend>>(std::unique_ptr<net::Backend>(std::move(*made)));
  });
}

Result<std::unique_ptr<OrvexaApp>> OrvexaApp::create(LaunchConfig launch, const BackendFactory& make_backend,
                                                     ClockSource clock) {
  const AppSettings settings = read_settings_file().value_or(AppSettings{});

  auto backend = make_backend();
  if (!backend) return std::move(backend).error();
  auto app = std::make_unique<OrvexaApp>(std::move(*backend), std::move(clock));
  app->theme = settings.theme;
  app->split_local_pane = settings.split_local_pane;

  app->saved_profiles = read_profiles_file();

  app->protocol = blank(launch.protocol) ? std::string("quic://") : std::move(launch.protocol);
  app->server_input = std::move(launch.server);
  app->tls_server_name = std::move(launch.server_name);
  app->certs_dir = launch.certs ? text::path_to_utf8(*launch.certs) : std::string();
  app->username = std::move(launch.username);

  // The home folder, hidden items left out; a folder that cannot be listed stays, empty.
  app->local_dir = local_fs::default_local_dir();
  if (auto listing = local_fs::list_local_dir(app->local_dir, false)) {
    app->local_dir = std::move(listing->dir);
    app->local_entries = std::move(listing->entries);
  }
  app->local_path_text = text::path_to_utf8(app->local_dir);
  return app;
}

}  // namespace orvexa::app
