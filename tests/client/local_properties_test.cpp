// Properties, SHA-256 and permission changes of local items, directly and through the
// backend's blocking pool.

#include "backend_test_support.hpp"
#include "local_fs/local_fs.hpp"
#include "net/remote_backend.hpp"
#include "scratch_dir.hpp"
#include "test_os.hpp"

#include <gnutls/crypto.h>
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>

namespace {
// Opening the stream empties whatever the file held before, and binary mode stops line ends from
// being translated, so the sizes and digests expected below match the content byte for byte.
void write_file(const std::filesystem::path& p, std::string_view content) {
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}
}  // namespace

namespace orvexa::local_fs {
namespace {

namespace fs = std::filesystem;
using protocol::EntryKind;
using remote_path::RemotePath;

using test_support::own_length;

TEST(LocalProperties, AFileReportsItsOwnFactsAndNoCounts) {
  test_support::ScratchDir dir;
  // The text is exactly 12 bytes, 6 for the first word, 1 for the space and 5 for the last; the
  // size checks below depend on that.
  write_file(dir / "notes.txt", "twelve bytes");
  auto props = local_file_properties(dir / "notes.txt");
  ASSERT_TRUE(props.ok()) << props.error().full();
  EXPECT_EQ(props->name, "notes.txt");
  EXPECT_EQ(props->path, RemotePath::from_native(dir / "notes.txt"));
  EXPECT_EQ(props->parent, RemotePath::from_native(dir.path()));
  EXPECT_EQ(props->kind, EntryKind::File);
  EXPECT_EQ(props->size_bytes, 12u);
  // For a file, disk usage is its length and not the blocks it occupies: 12 here, not a multiple
  // of a block size.
  EXPECT_EQ(props->disk_usage_bytes, 12u);
  EXPECT_EQ(props->file_count, 0u);
  EXPECT_EQ(props->dir_count, 0u);
  EXPECT_FALSE(props->partial_scan);
  EXPECT_EQ(props->permissions, LOCAL_PERMISSIONS);
  EXPECT_TRUE(props->modified_unix.has_value());
  EXPECT_TRUE(props->accessed_unix.has_value());
  EXPECT_FALSE(props->is_readonly);
  EXPECT_EQ(props->owner_uid, std::nullopt);
  EXPECT_EQ(props->inode, std::nullopt);
  EXPECT_EQ(props->disk_space, std::nullopt);

  // A spent budget is not an error, so a budget of 0 still gives a good result. The root is also
  // the case where there is no parent to report.
  auto root = detail::local_file_properties("/", 0);  // no walk of the whole disk
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(root->parent, std::nullopt);

  auto missing = local_file_properties(dir / "absent");
  ASSERT_FALSE(missing.ok());
  if (test_support::linux_system()) {
    EXPECT_EQ(missing.error().full(), "No such file or directory (os error 2)");
  }
}

TEST(LocalProperties, AFolderCountsEverythingBelowItWithoutEnteringLinks) {
  if (!test_support::can_make_symlinks()) GTEST_SKIP() << "needs symbolic links";
  test_support::ScratchDir dir;
  fs::create_directories(dir / "top/sub/deeper");
  write_file(dir / "top/a", "abc");
  write_file(dir / "top/sub/b", "12345");
  write_file(dir / "top/sub/deeper/c", "1234567");
  fs::create_directory(dir / "elsewhere");
  write_file(dir / "elsewhere/big", std::string(1000, 'x'));
  // The link leads out of the measured tree. If the walk followed it, the 1000 bytes of the big
  // file would turn up in the sums below.
  fs::create_directory_symlink(dir / "elsewhere", dir / "top/link");

  auto props = local_file_properties(dir / "top");
  ASSERT_TRUE(props.ok()) << props.error().full();
  EXPECT_EQ(props->kind, EntryKind::Directory);
  // These are sub and deeper. The folder asked about is not counted among its own contents.
  EXPECT_EQ(props->dir_count, 2u);
  EXPECT_EQ(props->file_count, 4u) << "the link to a folder counts as a file";
  const std::uint64_t link_len = own_length(dir / "top/link");
  // The three files add 15 bytes and the link adds its own length, not its target's. The folders'
  // own lengths stay out of this figure.
  EXPECT_EQ(props->size_bytes, 3 + 5 + 7 + link_len);
  // Disk usage adds the own length of each folder to the same 15 bytes and link. Unlike the folder
  // count, it includes the top folder itself.
  EXPECT_EQ(props->disk_usage_bytes, own_length(dir / "top") + own_length(dir / "top/sub") +
                                         own_length(dir / "top/sub/deeper") + 3 + 5 + 7 + link_len);
  EXPECT_FALSE(props->partial_scan);

  fs::create_directory(dir / "empty");
  auto empty = local_file_properties(dir / "empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->file_count + empty->dir_count + empty->size_bytes, 0u);
  // Even an empty folder has a disk usage, its own length, although its size is 0.
  EXPECT_EQ(empty->disk_usage_bytes, own_length(dir / "empty"));
  EXPECT_FALSE(empty->partial_scan);

  // The link itself, asked for directly, is described, not followed.
  auto link = local_file_properties(dir / "top/link");
  ASSERT_TRUE(link.ok());
  EXPECT_EQ(link->kind, EntryKind::Symlink);
  EXPECT_EQ(link->symlink_target, RemotePath::from_native(dir / "elsewhere"));
  EXPECT_EQ(link->size_bytes, link_len);
}

TEST(LocalProperties, TheWalkStopsAtItsBudgetAndSaysSo) {
  test_support::ScratchDir dir;
  fs::create_directory(dir / "f");
  fs::create_directory(dir / "f/d");
  write_file(dir / "f/d/1", "x");
  write_file(dir / "f/2", "x");
  write_file(dir / "f/3", "x");
  // The tree below f has four entries: d, d/1, 2 and 3. A budget of 4 is used up exactly and the
  // scan still counts as complete; with 3 an entry is left over, so the result is partial. A
  // budget of 0 counts nothing and still succeeds.
  struct Case {
    std::uint64_t budget;
    bool partial;
    std::uint64_t counted;
  } cases[] = {{5, false, 4}, {4, false, 4}, {3, true, 3}, {0, true, 0}};
  for (const auto& c : cases) {
    auto props = detail::local_file_properties(dir / "f", c.budget);
    ASSERT_TRUE(props.ok());
    EXPECT_EQ(props->partial_scan, c.partial) << c.budget;
    // Files and folders draw on the same budget, so their sum is what has to match it.
    EXPECT_EQ(props->file_count + props->dir_count, c.counted) << c.budget;
  }
  EXPECT_EQ(PROPERTIES_SCAN_BUDGET, 250'000u);
  // A plain 64-bit addition would wrap round to 3 here; the sum has to stop at the largest value
  // instead.
  EXPECT_EQ(detail::saturating_add(UINT64_MAX - 1, 5), UINT64_MAX);
}

TEST(LocalProperties, AnUnreadableFolderMakesThePropertiesPartialNotFailed) {
  if (test_support::is_superuser()) GTEST_SKIP() << "permissions do not bind the superuser";
  if (!test_support::posix_file_modes()) GTEST_SKIP() << "needs POSIX permission bits to lock a folder";
  test_support::ScratchDir dir;
  fs::create_directories(dir / "f/locked");
  write_file(dir / "f/locked/hidden", "x");
  write_file(dir / "f/seen", "abc");
  // Without any permission bits the folder still shows up as an entry of its parent, but its
  // contents cannot be listed.
  fs::permissions(dir / "f/locked", fs::perms::none);
  auto props = local_file_properties(dir / "f");
  // The permissions come back before the first assertion, because a failing ASSERT leaves the test
  // at once and a locked folder cannot be emptied when the tree is removed.
  fs::permissions(dir / "f/locked", fs::perms::owner_all);
  ASSERT_TRUE(props.ok());
  EXPECT_TRUE(props->partial_scan);
  // Only the readable file is counted. The locked folder itself still counts as a folder, while
  // the file inside it goes unseen and is what makes the result partial.
  EXPECT_EQ(props->file_count, 1u);
  EXPECT_EQ(props->dir_count, 1u);
}

// Computes the expected digest in one call over the whole buffer, as a reference for the code
// under test, which reads the file in pieces. Each of the 32 bytes becomes two digits, padded with
// a zero, so the text always has 64 characters.
std::string gnutls_sha256_hex(std::string_view data) {
  std::array<std::uint8_t, 32> digest{};
  gnutls_hash_fast(GNUTLS_DIG_SHA256, data.data(), data.size(), digest.data());
  std::string hex;
  for (auto b : digest) hex += fmt::format("{:02x}", b);
  return hex;
}

TEST(LocalSha256, DigestsTheWholeFileWhateverItsSize) {
  test_support::ScratchDir dir;
  struct Case {
    std::string content;
    std::string want;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    write_file(dir / "f", c.content);
    auto sum = local_compute_sha256(dir / "f");
    ASSERT_TRUE(sum.ok());
    EXPECT_EQ(sum->hex, c.want);
    EXPECT_EQ(sum->bytes_hashed, c.content.size());
  }
  // Across several reads of the buffer, ending inside one.
  std::string big(2 * HASH_BUFFER_SIZE + 77, '\0');
  // As 251 is prime, the values repeat only every 251 bytes: 0, 31, 62 and so on up to 248, then
  // 28. Bytes read from a wrong offset will therefore normally change the digest.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 % 251);
  write_file(dir / "big", big);
  auto sum = local_compute_sha256(dir / "big");
  ASSERT_TRUE(sum.ok());
  EXPECT_EQ(sum->hex, gnutls_sha256_hex(big));
  EXPECT_EQ(sum->bytes_hashed, big.size());

  auto missing = local_compute_sha256(dir / "absent");
  ASSERT_FALSE(missing.ok());
  // The failure itself is expected on every system, but the wording and the number of the error
  // are compared only on Linux.
  if (test_support::linux_system()) {
    EXPECT_EQ(missing.error().full(), "No such file or directory (os error 2)");
  }
  EXPECT_FALSE(local_compute_sha256(dir.path()).ok()) << "a folder has no content to hash";
}

TEST(LocalChmod, OnlyTheOwnerWriteBitDecidesReadOnly) {
  test_support::ScratchDir dir;
  write_file(dir / "f", "x");
  // The file starts with write permission for owner and group, so the first two cases can show
  // that the group's bit is lost and does not return.
  fs::permissions(dir / "f", fs::perms(0664));
  // The cases build on each other, since all of them change the same file. Only the 0200 bit of
  // the mode is looked at: 0444 lacks it, so 0664 becomes 0444; 0644 has it, so the owner's bit is
  // added and the result is 0644. The last mode, 04755, also has it, but its set-user-ID and
  // execute bits never reach the file. Reordering the rows would change the expected results.
  struct Case {
    std::uint32_t mode;
    bool readonly;
    fs::perms want;
  } cases[] = {
      {0444, true, fs::perms(0444)},   // every write bit goes
      {0644, false, fs::perms(0644)},  // the owner's comes back, nobody else's
      {0200, false, fs::perms(0644)},  // read and execute bits of the mode change nothing
      {0555, true, fs::perms(0444)},
      {04755, false, fs::perms(0644)},
  };
  for (const auto& c : cases) {
    auto changed = local_chmod(dir / "f", c.mode);
    ASSERT_TRUE(changed.ok()) << changed.error().full();
    // The value of a successful call is the number of items changed.
    EXPECT_EQ(*changed, 1u);
    // Where the system has no such permission bits, the read-only flag below is the only thing
    // compared.
    if (test_support::posix_file_modes()) {
      EXPECT_EQ(fs::status(dir / "f").permissions(), c.want) << std::oct << c.mode;
    }
    EXPECT_EQ(local_file_properties(dir / "f")->is_readonly, c.readonly) << std::oct << c.mode;
  }
  auto missing = local_chmod(dir / "absent", 0644);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().full(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvexa::local_fs

namespace orvexa::net {
namespace {

namespace fs = std::filesystem;
using remote_path::RemotePath;

// Gives each test a backend, repaint recorder and scratch folder of its own. SetUp attaches the
// recorder before any request is made, because events() hands both the backend and the recorder to
// the collector.
class LocalBackendOps : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::move(RemoteBackend::create()).value();
    backend_->set_repaint_ctx(repaint_);
  }
  std::vector<BackendEvent> events(std::size_t n) { return testing::collect_events(*backend_, *repaint_, n); }

  std::shared_ptr<testing::RecordingRepaint> repaint_ = std::make_shared<testing::RecordingRepaint>();
  std::unique_ptr<RemoteBackend> backend_;
  test_support::ScratchDir dir_;
};

TEST_F(LocalBackendOps, PropertiesAndChecksumArriveWithThePathAsGiven) {
  write_file(dir_ / "f", "abc");
  // The extra dot names the same file by another spelling. The event has to carry the path as it
  // was asked for, so that the requester can recognise its answer.
  const fs::path odd = dir_.path() / "." / "f";
  backend_->fetch_local_properties(odd);
  auto props = events(1);
  ASSERT_EQ(props.size(), 1u);
  auto* loaded = props[0].get_if<BackendEvent::PropertiesLoaded>();
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(loaded->remote);
  EXPECT_EQ(loaded->path, RemotePath::from_native(odd));
  ASSERT_TRUE(loaded->result.ok());
  EXPECT_EQ(loaded->result->size_bytes, 3u);

  // A file that cannot be read still produces the normal checksum event, with the error inside its
  // result.
  backend_->compute_local_checksum(dir_ / "absent");
  auto sums = events(1);
  ASSERT_EQ(sums.size(), 1u);
  auto* sum = sums[0].get_if<BackendEvent::ChecksumComputed>();
  ASSERT_NE(sum, nullptr);
  EXPECT_FALSE(sum->remote);
  EXPECT_EQ(sum->path, RemotePath::from_native(dir_ / "absent"));
  ASSERT_FALSE(sum->result.ok());
  if (test_support::linux_system()) {
    EXPECT_EQ(sum->result.error().full(), "No such file or directory (os error 2)");
  }
}

TEST_F(LocalBackendOps, ChmodReportsThenRefreshesOrFailsWithItsText) {
  write_file(dir_ / "f", "x");
  backend_->chmod_local(dir_ / "f", 04755, true);
  // One successful request gives two events in a fixed order: first the report, then the file's
  // properties read again.
  auto done = events(2);
  ASSERT_EQ(done.size(), 2u);
  ASSERT_TRUE(done[0].is<BackendEvent::LocalOpDone>());
  // The message repeats the requested mode in octal, including the bits that a local change does
  // not apply.
  EXPECT_EQ(done[0].get_if<BackendEvent::LocalOpDone>()->message, "Updated local permissions to 4755 (1 item(s))");
  auto* refreshed = done[1].get_if<BackendEvent::PropertiesLoaded>();
  ASSERT_NE(refreshed, nullptr);
  EXPECT_FALSE(refreshed->remote);
  EXPECT_EQ(refreshed->path, RemotePath::from_native(dir_ / "f"));

  backend_->chmod_local(dir_ / "absent", 0444, false);
  auto failed = events(1);
  ASSERT_EQ(failed.size(), 1u);
  // Unlike the checksum, a failed permission change comes as an Error event, with its own words
  // put in front of the system's text.
  ASSERT_TRUE(failed[0].is<BackendEvent::Error>());
  EXPECT_EQ(failed[0].get_if<BackendEvent::Error>()->message,
            "Failed to update permissions: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace orvexa::net
