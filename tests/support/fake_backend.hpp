/*
 * Stands in for net::Backend by turning the controller's calls into plain structs and appending
 * them to a log. Test and fake share that log through a shared pointer: the test fills queued, the
 * controller empties it through drain_events, and the test compares calls with the list it
 * expects. Without run_local_work nothing answers a call; with it, local listings, operations,
 * pasted text and the upload and enrollment checks are worked out before the method returns, and
 * their events wait for the next drain. The functions at the end turn a recorded call into text
 * for GoogleTest's failure messages.
 */
#pragma once
// A backend for controller tests: records every call as a value, in order, and hands out the
// events a test queued. No threads, no sockets.

#include "local_fs/local_fs.hpp"
#include "net/backend.hpp"
#include "tls/cert_bundle.hpp"

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <system_error>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvexa::testing {

namespace call {
using net::RemotePath;
using std::filesystem::path;

// The arguments after the name are whole member declarations, semicolons included, and become the
// struct's body. The defaulted comparison covers every field, so a call with a field that must not
// count is written out by hand instead. The closing brace has no semicolon; the one after each use
// supplies it.
#define ORVEXA_FAKE_CALL(Name, ...)                           \
  struct Name {                                               \
    __VA_ARGS__                                               \
    friend bool operator==(const Name&, const Name&) = default; \
  }

// The default initializer leaves the struct an aggregate: call::Disconnect{} expects notify =
// false, call::Disconnect{true} the other case.
ORVEXA_FAKE_CALL(Disconnect, bool notify = false;);
// The empty second argument gives a struct without fields, so two of them are always equal and a
// test checks only that the call came, and where in the order.
ORVEXA_FAKE_CALL(StopWatch, );
ORVEXA_FAKE_CALL(Login, std::string protocol; std::string server_input; std::string server_name;
                 std::optional<path> certs_dir; std::string username; std::string password;);
ORVEXA_FAKE_CALL(EnrollAndLogin, std::string protocol; std::string server_input; std::string server_name;
                 path certs_dir; std::string fingerprint; std::string username; std::string password;);
ORVEXA_FAKE_CALL(PickCertsDir, );
ORVEXA_FAKE_CALL(PickUploadFiles, );
ORVEXA_FAKE_CALL(PickUploadFolder, );
ORVEXA_FAKE_CALL(PickDownloadDestination, RemotePath remote_path; std::string name; bool is_dir = false;
                 path start_folder;);
// The request number is left out of comparisons; FakeBackendLog::newest_listing holds it.
struct ListDir {
  RemotePath path;
  bool show_hidden = false;
  std::optional<RemotePath> tree_target;
  std::uint64_t request = 0;
  // Two listings of the same path with requests 7 and 8 are equal here, so a test can write the
  // expected call without knowing the number. A new field has to be added to this comparison by
  // hand, or a difference in it goes unnoticed.
  friend bool operator==(const ListDir& a, const ListDir& b) {
    return a.path == b.path && a.show_hidden == b.show_hidden && a.tree_target == b.tree_target;
  }
};
ORVEXA_FAKE_CALL(Search, RemotePath folder; std::string query;);
ORVEXA_FAKE_CALL(WatchDir, RemotePath path;);
ORVEXA_FAKE_CALL(CreateDir, RemotePath path;);
ORVEXA_FAKE_CALL(CreateFile, RemotePath path;);
ORVEXA_FAKE_CALL(Rename, RemotePath from; RemotePath to;);
// Copy and MoveItems have the same fields but are different types, and a variant compares its
// alternative first, so a copy never passes for a move. The order of sources counts as well: {a,
// b} is not equal to {b, a}.
ORVEXA_FAKE_CALL(Copy, std::vector<RemotePath> sources; RemotePath destination;);
ORVEXA_FAKE_CALL(MoveItems, std::vector<RemotePath> sources; RemotePath destination;);
ORVEXA_FAKE_CALL(DeleteItems, std::vector<RemotePath> paths; bool to_trash = false;);
ORVEXA_FAKE_CALL(CompressRemote, std::vector<RemotePath> sources; RemotePath archive;);
ORVEXA_FAKE_CALL(ExtractRemote, RemotePath archive; RemotePath destination;);
ORVEXA_FAKE_CALL(FetchRemoteProperties, RemotePath path;);
ORVEXA_FAKE_CALL(FetchLocalProperties, path local;);
ORVEXA_FAKE_CALL(ComputeRemoteChecksum, RemotePath path;);
ORVEXA_FAKE_CALL(ComputeLocalChecksum, path local;);
// The remote and local forms are separate types, so an expected ChmodRemote fails against a
// ChmodLocal even when mode and recursive agree.
ORVEXA_FAKE_CALL(ChmodRemote, RemotePath path; std::uint32_t mode = 0; bool recursive = false;);
ORVEXA_FAKE_CALL(ChmodLocal, path local; std::uint32_t mode = 0; bool recursive = false;);
ORVEXA_FAKE_CALL(FetchDiskUsage, RemotePath path;);
// The limit takes part in the comparison: an expected call that leaves it out means 0 and does not
// match a call recorded with another limit.
ORVEXA_FAKE_CALL(OpenFileForEdit, RemotePath path; std::uint64_t max_bytes = 0;);
ORVEXA_FAKE_CALL(SaveFileText, RemotePath path; std::string text;);

ORVEXA_FAKE_CALL(CheckUploadSources, std::vector<path> paths; RemotePath folder;);

#undef ORVEXA_FAKE_CALL

// The numbers the controller hands out are left out of comparisons; FakeBackendLog keeps the
// newest of each.
struct ListLocalDir {
  path local;
  bool show_hidden = false;
  std::uint64_t request = 0;
  // Both path and show_hidden must agree; listing the same folder again with hidden entries
  // switched on counts as a different call.
  friend bool operator==(const ListLocalDir& a, const ListLocalDir& b) {
    return a.local == b.local && a.show_hidden == b.show_hidden;
  }
};
struct RunLocalOp {
  net::LocalOp op;
  std::uint64_t id = 0;
  // Rests on net::LocalOp's own equality, so what makes two operations the same is decided there.
  friend bool operator==(const RunLocalOp& a, const RunLocalOp& b) { return a.op == b.op; }
};
struct ReadPastedPaths {
  std::string text;
  std::uint64_t id = 0;
  friend bool operator==(const ReadPastedPaths& a, const ReadPastedPaths& b) { return a.text == b.text; }
};

// The control is shared with the transfer item; tests compare the rest.
struct StartUpload {
  // Unlike the listing and operation numbers above, this id is compared, so an expected upload or
  // download has to carry the id the controller gave it.
  std::uint64_t id = 0;
  path local_path;
  RemotePath remote_path;
  // Kept in the record so that a test can take the recorded call and reach the control handed over
  // with it.
  net::TransferControl control;
  friend bool operator==(const StartUpload& a, const StartUpload& b) {
    return a.id == b.id && a.local_path == b.local_path && a.remote_path == b.remote_path;
  }
};
struct StartDownload {
  std::uint64_t id = 0;
  RemotePath remote_path;
  bool is_dir = false;
  path local_path;
  net::TransferControl control;
  friend bool operator==(const StartDownload& a, const StartDownload& b) {
    return a.id == b.id && a.remote_path == b.remote_path && a.is_dir == b.is_dir && a.local_path == b.local_path;
  }
};

}  // namespace call

using BackendCall =
    std::variant<call::Disconnect, call::StopWatch, call::Login, call::EnrollAndLogin, call::PickCertsDir,
                 call::PickUploadFiles, call::PickUploadFolder, call::PickDownloadDestination, call::ListDir,
                 call::Search, call::WatchDir, call::CreateDir, call::CreateFile, call::Rename, call::Copy,
                 call::MoveItems, call::DeleteItems, call::CompressRemote, call::ExtractRemote,
                 call::FetchRemoteProperties, call::FetchLocalProperties, call::ComputeRemoteChecksum,
                 call::ComputeLocalChecksum, call::ChmodRemote, call::ChmodLocal, call::FetchDiskUsage,
                 call::OpenFileForEdit, call::SaveFileText, call::StartUpload, call::StartDownload,
                 call::ListLocalDir, call::RunLocalOp, call::ReadPastedPaths, call::CheckUploadSources>;
using BackendCalls = std::vector<BackendCall>;

// The recorded calls and queued events outlive the fake, so a test still reads them after
// handing the fake to the controller.
struct FakeBackendLog {
  BackendCalls calls;
  // Oldest first. Tests push events here directly, and the fake pushes its own behind them when
  // run_local_work is set.
  std::deque<net::BackendEvent> queued;
  std::uint64_t newest_listing = 0;        // the number of the last main-pane listing asked for
  std::uint64_t newest_local_listing = 0;  // of the last local listing
  std::uint64_t newest_local_op = 0;       // of the last local operation or pasted text
  // Counts the calls of set_repaint_ctx; the requester passed in is not kept, so the fake never
  // asks for a repaint.
  int repaint_hooks = 0;
  // Asked for on the side, so they stay out of `calls`: the enrollment checks, and how many
  // writes of the window's files were asked for (each runs at once with run_local_work).
  std::vector<std::filesystem::path> enrollment_checks;
  // Goes up whether or not the write runs, so with run_local_work off it counts writes that never
  // reached the disk.
  int background_writes = 0;
  // With this set, the local disk work is done at once on the real disk and its event queued,
  // as the real backend would send it a little later; the call is still recorded.
  bool run_local_work = false;

  // The calls since the last take, which are then forgotten.
  BackendCalls take() { return std::exchange(calls, {}); }
};

class FakeBackend final : public net::Backend {
 public:
  // Pass a log in to keep hold of it from the start; with the default one, copy log() before the
  // fake is moved into the controller.
  explicit FakeBackend(std::shared_ptr<FakeBackendLog> log = std::make_shared<FakeBackendLog>())
      : log_(std::move(log)) {}

  const std::shared_ptr<FakeBackendLog>& log() const { return log_; }

  void set_repaint_ctx(std::shared_ptr<platform::RepaintRequester>) override { ++log_->repaint_hooks; }
  // Hands over all waiting events in the order they were queued. Moving the elements out leaves
  // hollow ones in the deque, so the clear is needed to keep the next drain from returning them
  // again.
  std::vector<net::BackendEvent> drain_events() override {
    std::vector<net::BackendEvent> out(std::make_move_iterator(log_->queued.begin()),
                                       std::make_move_iterator(log_->queued.end()));
    log_->queued.clear();
    return out;
  }

  // Only records, and queues no event even with run_local_work set; a test that wants the
  // controller to see a reply puts it into queued itself.
  void disconnect(bool notify) override { record(call::Disconnect{notify}); }
  void stop_watch() override { record(call::StopWatch{}); }
  void login(std::string protocol, std::string server_input, std::string server_name,
             std::optional<std::filesystem::path> certs_dir, std::string username, std::string password) override {
    record(call::Login{std::move(protocol), std::move(server_input), std::move(server_name), std::move(certs_dir),
                       std::move(username), std::move(password)});
  }
  void enroll_and_login(std::string protocol, std::string server_input, std::string server_name,
                        std::filesystem::path certs_dir, std::string fingerprint, std::string username,
                        std::string password) override {
    record(call::EnrollAndLogin{std::move(protocol), std::move(server_input), std::move(server_name),
                                std::move(certs_dir), std::move(fingerprint), std::move(username),
                                std::move(password)});
  }
  void pick_certs_dir() override { record(call::PickCertsDir{}); }
  void pick_upload_files() override { record(call::PickUploadFiles{}); }
  void pick_upload_folder() override { record(call::PickUploadFolder{}); }
  void pick_download_destination(net::RemotePath remote_path, std::string name, bool is_dir,
                                 std::filesystem::path start_folder) override {
    record(call::PickDownloadDestination{std::move(remote_path), std::move(name), is_dir, std::move(start_folder)});
  }
  void list_dir(net::RemotePath path, bool show_hidden, std::optional<net::RemotePath> tree_target,
                std::uint64_t request) override {
    // Tree listings keep their hands off the number: a main listing with request 7 followed by a
    // tree listing with request 8 leaves newest_listing at 7. The test of tree_target has to come
    // before the next line moves it away.
    if (!tree_target) log_->newest_listing = request;
    record(call::ListDir{std::move(path), show_hidden, std::move(tree_target), request});
  }
  void search(net::RemotePath folder, std::string query) override {
    record(call::Search{std::move(folder), std::move(query)});
  }
  void watch_dir(net::RemotePath path) override { record(call::WatchDir{std::move(path)}); }
  void create_dir(net::RemotePath path) override { record(call::CreateDir{std::move(path)}); }
  void create_file(net::RemotePath path) override { record(call::CreateFile{std::move(path)}); }
  void rename(net::RemotePath from, net::RemotePath to) override {
    record(call::Rename{std::move(from), std::move(to)});
  }
  void copy(std::vector<net::RemotePath> sources, net::RemotePath destination) override {
    record(call::Copy{std::move(sources), std::move(destination)});
  }
  void move_items(std::vector<net::RemotePath> sources, net::RemotePath destination) override {
    record(call::MoveItems{std::move(sources), std::move(destination)});
  }
  void delete_items(std::vector<net::RemotePath> paths, bool to_trash) override {
    record(call::DeleteItems{std::move(paths), to_trash});
  }
  void compress_remote(std::vector<net::RemotePath> sources, net::RemotePath archive) override {
    record(call::CompressRemote{std::move(sources), std::move(archive)});
  }
  void extract_remote(net::RemotePath archive, net::RemotePath destination) override {
    record(call::ExtractRemote{std::move(archive), std::move(destination)});
  }
  void fetch_remote_properties(net::RemotePath path) override { record(call::FetchRemoteProperties{std::move(path)}); }
  // Records only, even with run_local_work set, as do the checksum and chmod of local paths: these
  // get no event from the fake.
  void fetch_local_properties(std::filesystem::path path) override {
    record(call::FetchLocalProperties{std::move(path)});
  }
  void compute_remote_checksum(net::RemotePath path) override { record(call::ComputeRemoteChecksum{std::move(path)}); }
  void compute_local_checksum(std::filesystem::path path) override {
    record(call::ComputeLocalChecksum{std::move(path)});
  }
  void chmod_remote(net::RemotePath path, std::uint32_t mode, bool recursive) override {
    record(call::ChmodRemote{std::move(path), mode, recursive});
  }
  void chmod_local(std::filesystem::path path, std::uint32_t mode, bool recursive) override {
    record(call::ChmodLocal{std::move(path), mode, recursive});
  }
  void fetch_disk_usage(net::RemotePath path) override { record(call::FetchDiskUsage{std::move(path)}); }
  void open_file_for_edit(net::RemotePath path, std::uint64_t max_bytes) override {
    record(call::OpenFileForEdit{std::move(path), max_bytes});
  }
  void save_file_text(net::RemotePath path, std::string text) override {
    record(call::SaveFileText{std::move(path), std::move(text)});
  }
  void list_local_dir(std::filesystem::path path, bool show_hidden, std::uint64_t request) override {
    log_->newest_local_listing = request;
    // The path is copied into the record, because the listing and the event below still need it.
    record(call::ListLocalDir{path, show_hidden, request});
    if (log_->run_local_work) {
      // Listed into a variable of its own first, so that the path is read before it is moved into
      // the event.
      auto listing = local_fs::list_local_dir(path, show_hidden);
      queue(net::BackendEvent::LocalListed{std::move(path), std::move(listing), request});
    }
  }
  void run_local_op(std::uint64_t id, net::LocalOp op) override {
    log_->newest_local_op = id;
    record(call::RunLocalOp{op, id});
    // The operation really changes the disk here, so a test that sets run_local_work should point
    // it at scratch folders.
    if (log_->run_local_work) queue(net::BackendEvent::LocalOpFinished{id, net::run_local_op(op)});
  }
  void read_pasted_paths(std::uint64_t id, std::string text) override {
    // Shares its slot with run_local_op: an operation with id 4 followed by pasted text with id 5
    // leaves 5, and the 4 can then be read only from the recorded call.
    log_->newest_local_op = id;
    record(call::ReadPastedPaths{text, id});
    if (log_->run_local_work) queue(net::BackendEvent::PastedPathsRead{id, local_fs::parse_pasted_local_paths(text)});
  }
  void check_upload_sources(std::vector<std::filesystem::path> paths, net::RemotePath folder) override {
    record(call::CheckUploadSources{paths, folder});
    // Only the folder is moved; the paths are read after it in the same list, which works because
    // the two are separate objects.
    if (log_->run_local_work) queue(net::BackendEvent::UploadSourcesChecked{std::move(folder), check_sources(paths)});
  }
  void check_enrollment(std::filesystem::path folder) override {
    // Kept apart from calls, so a test that compares the whole list need not expect these checks.
    // The folder is copied, as it is used again below.
    log_->enrollment_checks.push_back(folder);
    if (log_->run_local_work) {
      // Worked out before the folder is moved into the event on the next line.
      const bool enrolled = tls::CertBundlePaths::from_dir(folder).exists_for_client();
      queue(net::BackendEvent::EnrollmentChecked{std::move(folder), enrolled});
    }
  }
  void write_in_background(std::function<void()> write) override {
    ++log_->background_writes;
    // Runs on the caller's own thread and is finished on return, so a test can read the written
    // file right away. With the flag off the write is dropped.
    if (log_->run_local_work) write();
  }
  void start_upload(std::uint64_t id, std::filesystem::path local_path, net::RemotePath remote_path,
                    net::TransferControl control) override {
    record(call::StartUpload{id, std::move(local_path), std::move(remote_path), std::move(control)});
  }
  void start_download(std::uint64_t id, net::RemotePath remote_path, bool is_dir, std::filesystem::path local_path,
                      net::TransferControl control) override {
    record(call::StartDownload{id, std::move(remote_path), is_dir, std::move(local_path), std::move(control)});
  }

 private:
  // Takes the variant by value, so each method can pass its own struct and have it converted.
  void record(BackendCall c) { log_->calls.push_back(std::move(c)); }
  void queue(net::BackendEvent event) { log_->queued.push_back(std::move(event)); }
  // Gives one result per path, in the same order and with duplicates kept, from the same net
  // function that judges a single source.
  static std::vector<net::UploadSource> check_sources(const std::vector<std::filesystem::path>& paths) {
    std::vector<net::UploadSource> out;
    for (const auto& p : paths) out.push_back(net::check_upload_source(p));
    return out;
  }

  // Shared with the test, so the log stays readable after the controller has destroyed the fake.
  std::shared_ptr<FakeBackendLog> log_;
};

// Names the call in a failed comparison.
inline const char* call_name(const BackendCall& c) {
  // Indexed by the variant's position, so the order has to follow BackendCall exactly: ListDir is
  // the ninth alternative, index 8, and names[8] is "ListDir".
  static constexpr const char* names[] = {
      "Disconnect",     "StopWatch",     "Login",          "EnrollAndLogin",        "PickCertsDir",
      "PickUploadFiles", "PickUploadFolder", "PickDownloadDestination", "ListDir", "Search",
      "WatchDir",       "CreateDir",      "CreateFile",            "Rename",
      "Copy",           "MoveItems",     "DeleteItems",    "CompressRemote",        "ExtractRemote",
      "FetchRemoteProperties", "FetchLocalProperties", "ComputeRemoteChecksum", "ComputeLocalChecksum",
      "ChmodRemote",    "ChmodLocal",    "FetchDiskUsage", "OpenFileForEdit",       "SaveFileText",
      "StartUpload",    "StartDownload",  "ListLocalDir",   "RunLocalOp",            "ReadPastedPaths",
      "CheckUploadSources"};
  // Catches a call added to only one of the two lists. It compares counts, not order, so two
  // swapped names would still compile and mislabel failures.
  static_assert(std::size(names) == std::variant_size_v<BackendCall>);
  return names[c.index()];
}

namespace call {

// The fields a failed comparison most often turns on.
inline void describe(std::ostream&, const auto&) {}
// Prints for example " /srv hidden tree /srv/a" when hidden entries are shown and a tree target is
// set. The leading space separates the details from the call's name. As a non-template this
// overload wins over the empty generic one above, which serves the calls without details.
inline void describe(std::ostream& os, const ListDir& c) {
  os << " " << c.path.str() << (c.show_hidden ? " hidden" : "");
  if (c.tree_target) os << " tree " << c.tree_target->str();
}
inline void describe(std::ostream& os, const FetchDiskUsage& c) { os << " " << c.path.str(); }
inline void describe(std::ostream& os, const WatchDir& c) { os << " " << c.path.str(); }
inline void describe(std::ostream& os, const Search& c) { os << " " << c.folder.str() << " '" << c.query << "'"; }
inline void describe(std::ostream& os, const OpenFileForEdit& c) { os << " " << c.path.str(); }
inline void describe(std::ostream& os, const SaveFileText& c) { os << " " << c.path.str() << " '" << c.text << "'"; }
inline void describe(std::ostream& os, const FetchRemoteProperties& c) { os << " " << c.path.str(); }
inline void describe(std::ostream& os, const FetchLocalProperties& c) { os << " " << c.local.string(); }
inline void describe(std::ostream& os, const ListLocalDir& c) { os << " " << c.local.string(); }
inline void describe(std::ostream& os, const CheckUploadSources& c) {
  for (const auto& p : c.paths) os << " " << p.string();
  os << " -> " << c.folder.str();
}
inline void describe(std::ostream& os, const DeleteItems& c) {
  for (const auto& p : c.paths) os << " " << p.str();
  // The ending tells apart two deletions of the same paths that differ only in to_trash.
  os << (c.to_trash ? " to trash" : " for good");
}
// Shows only server and user name, so two logins that differ in another field, such as the
// password, print alike in a failed comparison.
inline void describe(std::ostream& os, const Login& c) { os << " " << c.server_input << " as " << c.username; }
// Gives for example " #3 /tmp/a -> /srv/a"; the id is shown because it is part of the comparison.
inline void describe(std::ostream& os, const StartUpload& c) {
  os << " #" << c.id << " " << c.local_path.string() << " -> " << c.remote_path.str();
}
inline void describe(std::ostream& os, const StartDownload& c) {
  os << " #" << c.id << " " << c.remote_path.str() << " -> " << c.local_path.string();
}

// GoogleTest finds PrintTo by argument-dependent lookup. BackendCall is only an alias of
// std::variant, so the lookup reaches this namespace through the structs among its template
// arguments; moved out to the enclosing namespace, the function would no longer be found.
inline void PrintTo(const BackendCall& c, std::ostream* os) {
  *os << call_name(c);
  std::visit([os](const auto& v) { describe(*os, v); }, c);
}

}  // namespace call

}  // namespace orvexa::testing
