#pragma once
// Backend: the operations through which the window starts remote work and slow local work,
// and the queue it drains each frame. RemoteBackend is the real one; tests use a recording
// fake. Every operation returns at once; outcomes arrive later as BackendEvents.

#include "net/events.hpp"
#include "net/local_ops.hpp"
#include "platform/repaint.hpp"
#include "net/transfer_control.hpp"
#include "protocol/records.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvexa::net {

class Backend {
 public:
  virtual ~Backend() = default;

  // The requester the backend asks for a repaint after each event it sends.
  virtual void set_repaint_ctx(std::shared_ptr<platform::RepaintRequester> ctx) = 0;
  // Every queued event, oldest first; never waits.
  virtual std::vector<BackendEvent> drain_events() = 0;

  // Signs out; with `notify`, Disconnected "Signed out" follows.
  virtual void disconnect(bool notify) = 0;
  virtual void stop_watch() = 0;

  // Sign-in and enrollment.
  virtual void login(std::string protocol, std::string server_input, std::string server_name,
                     std::optional<std::filesystem::path> certs_dir, std::string username, std::string password) = 0;
  virtual void enroll_and_login(std::string protocol, std::string server_input, std::string server_name,
                                std::filesystem::path certs_dir, std::string fingerprint, std::string username,
                                std::string password) = 0;

  // Native pickers; a cancelled dialog sends nothing.
  virtual void pick_certs_dir() = 0;
  virtual void pick_upload_files() = 0;
  virtual void pick_upload_folder() = 0;
  virtual void pick_download_destination(RemotePath remote_path, std::string name, bool is_dir,
                                         std::filesystem::path start_folder) = 0;

  // Listing, search and the live watch. A listing's number comes back in its DirListed, or in
  // the Error when it fails, so the caller can tell the answer to its newest request; it never
  // goes on the wire.
  virtual void list_dir(RemotePath path, bool show_hidden, std::optional<RemotePath> tree_target = std::nullopt,
                        std::uint64_t request = 0) = 0;
  virtual void search(RemotePath folder, std::string query) = 0;
  virtual void watch_dir(RemotePath path) = 0;

  // Simple operations on the server.
  virtual void create_dir(RemotePath path) = 0;
  virtual void create_file(RemotePath path) = 0;
  virtual void rename(RemotePath from, RemotePath to) = 0;
  virtual void copy(std::vector<RemotePath> sources, RemotePath destination) = 0;
  virtual void move_items(std::vector<RemotePath> sources, RemotePath destination) = 0;
  virtual void delete_items(std::vector<RemotePath> paths, bool to_trash) = 0;
  virtual void compress_remote(std::vector<RemotePath> sources, RemotePath archive) = 0;
  virtual void extract_remote(RemotePath archive, RemotePath destination) = 0;

  // Properties, checksums, permissions, disk usage.
  virtual void fetch_remote_properties(RemotePath path) = 0;
  virtual void fetch_local_properties(std::filesystem::path path) = 0;
  virtual void compute_remote_checksum(RemotePath path) = 0;
  virtual void compute_local_checksum(std::filesystem::path path) = 0;
  virtual void chmod_remote(RemotePath path, std::uint32_t mode, bool recursive) = 0;
  virtual void chmod_local(std::filesystem::path path, std::uint32_t mode, bool recursive) = 0;
  virtual void fetch_disk_usage(RemotePath path) = 0;

  // Editor files.
  virtual void open_file_for_edit(RemotePath path, std::uint64_t max_bytes) = 0;
  virtual void save_file_text(RemotePath path, std::string text) = 0;

  // The local disk, on the blocking pool: nothing the window draws waits for it.
  // LocalListed with `request` as passed.
  virtual void list_local_dir(std::filesystem::path path, bool show_hidden, std::uint64_t request) = 0;
  // LocalOpFinished with `id` as passed.
  virtual void run_local_op(std::uint64_t id, LocalOp op) = 0;
  // PastedPathsRead with `id` and the existing local items the pasted text names.
  virtual void read_pasted_paths(std::uint64_t id, std::string text) = 0;
  // UploadSourcesChecked: what each path is on the disk, for uploads into `folder`.
  virtual void check_upload_sources(std::vector<std::filesystem::path> paths, RemotePath folder) = 0;
  // EnrollmentChecked: whether a client bundle is enrolled in `folder`.
  virtual void check_enrollment(std::filesystem::path folder) = 0;
  // Runs a write of the window's own files (settings, profiles) off the window thread, one
  // at a time and in call order, so the last write wins. Sends nothing.
  virtual void write_in_background(std::function<void()> write) = 0;

  // Transfers.
  virtual void start_upload(std::uint64_t id, std::filesystem::path local_path, RemotePath remote_path,
                            TransferControl control) = 0;
  virtual void start_download(std::uint64_t id, RemotePath remote_path, bool is_dir, std::filesystem::path local_path,
                              TransferControl control) = 0;
};

}  // namespace orvexa::net
