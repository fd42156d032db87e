/*
 * Builds the application's state at start-up and carries out the small per-frame steps and view
 * switches that change it directly. The create overload without a factory supplies one for the
 * real backend and hands over to the other, which fills the sign-in form before it asks for the
 * enrollment check and the first local listing. Of the view switches, theme and split view write
 * the settings file at once; the others change only the state or ask for new listings.
 */
#include "app/app.hpp"
#include "text/path_text.hpp"

#include "app/settings_files.hpp"
#include "local_fs/local_fs.hpp"
#include "net/remote_backend.hpp"
#include "platform/native_fs.hpp"

#include <algorithm>
#include <cctype>

namespace orvexa::app {
namespace {

// Empty text counts as blank too, since all_of holds for an empty range. The unsigned char
// parameter keeps bytes above 127, as in UTF-8 text, valid for isspace.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

OrvexaApp::OrvexaApp(std::unique_ptr<net::Backend> backend, ClockSource clock)
    : backend_(std::move(backend)), clock_(std::move(clock)) {
  // now() calls clock_, so this has to follow the initializer list.
  s_.watch.last_refresh = now();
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
  // Unreadable settings fall back to the defaults, whereas a backend failure below ends the start.
  const AppSettings settings = read_settings_file().value_or(AppSettings{});

  auto backend = make_backend();
  if (!backend) return std::move(backend).error();
  auto app = std::make_unique<OrvexaApp>(std::move(*backend), std::move(clock));
  AppState& s = app->s_;
  s.view.theme = settings.theme;
  s.view.split_local_pane = settings.split_local_pane;
  s.sign_in.saved_profiles = read_profiles_file();

  s.form.protocol = blank(launch.protocol) ? std::string("quic://") : std::move(launch.protocol);
  s.form.server_input = std::move(launch.server);
  s.form.tls_server_name = std::move(launch.server_name);
  s.form.certs_dir = launch.certs ? text::path_to_utf8(*launch.certs) : std::string();
  s.form.username = std::move(launch.username);
  app->check_enrollment();

  // The home folder, hidden items left out; a folder that cannot be listed stays, empty.
  s.local.dir = local_fs::default_local_dir();
  s.local.path_text = text::path_to_utf8(s.local.dir);
  app->request_local_listing(s.local.dir, History::Keep, LocalListingKind::Refresh);

  // What the sign-in page and the local pane show before anything arrives.
  for (const auto& p : s.sign_in.saved_profiles) {
    s.seen_characters.add(p.server_input + p.tls_server_name + p.certs_dir + p.username);
  }
  // Read from the form because the launch strings have been moved out by now.
  s.seen_characters.add(s.form.server_input + s.form.tls_server_name + s.form.certs_dir + s.form.username);
  s.seen_characters.add(s.local.path_text);
  return app;
}

void OrvexaApp::connect_repaint(std::shared_ptr<platform::RepaintRequester> repaint) {
  // An app built with a null backend, as the row benchmark does, drops the requester.
  if (backend_) backend_->set_repaint_ctx(std::move(repaint));
}

void OrvexaApp::begin_signed_in_frame() {
  // Cleared each frame so that a card no longer drawn cannot take a drop at its old place.
  s_.overlays.drop_target.reset();
  s_.local.card_rect.reset();
  s_.remote.card_rect.reset();
}

void OrvexaApp::set_card_rect(PaneSide side, const Rect& rect) {
  (side == PaneSide::Remote ? s_.remote.card_rect : s_.local.card_rect) = rect;
}

void OrvexaApp::set_active_pane(PaneSide side) { s_.view.active_pane = side; }

// ---- View options ----

void OrvexaApp::toggle_theme() {
  s_.view.theme = s_.view.theme == theme::ThemeMode::Dark ? theme::ThemeMode::Light : theme::ThemeMode::Dark;
  // Saved after the flip, because the file is written from the current state.
  save_settings();
}

void OrvexaApp::toggle_split_pane() {
  s_.view.split_local_pane = !s_.view.split_local_pane;
  save_settings();
  if (s_.view.split_local_pane) refresh(PaneSide::Local);
}

void OrvexaApp::toggle_grid_view() { s_.view.grid_view = !s_.view.grid_view; }

void OrvexaApp::toggle_show_hidden() {
  s_.view.show_hidden = !s_.view.show_hidden;
  refresh(PaneSide::Remote);
  refresh(PaneSide::Local);
}

// From Name ascending, a click on Name gives Name descending, and a click on Size then gives Size
// ascending: a new column never inherits the direction. The rows themselves are reordered by the
// next prepare_rows.
void OrvexaApp::sort_by(SortColumn column) {
  if (s_.view.sort_column == column) {
    s_.view.sort_ascending = !s_.view.sort_ascending;
  } else {
    s_.view.sort_column = column;
    s_.view.sort_ascending = true;
  }
}

void OrvexaApp::toggle_drawer() { s_.transfers.drawer_open = !s_.transfers.drawer_open; }

void OrvexaApp::set_drawer_open(bool open) { s_.transfers.drawer_open = open; }

}  // namespace orvexa::app
