/*
 * Checks how the rows drawn for each pane are filtered, sorted and cached, and how a sign-in and
 * the settings reach the disk. The row tests change the state, prepare a frame's rows and compare
 * names in order; rows are reused until an input changes, and a prepared list has to stay readable
 * after its listing is replaced. The saving test sends real writes into a scratch folder and reads
 * them back.
 */
#include "app/settings_files.hpp"
#include "text/path_text.hpp"
#include "controller.hpp"
#include "pane_rows.hpp"
#include "platform/platform.hpp"
#include "app_state.hpp"

#include <gtest/gtest.h>


namespace orvexa::app {
namespace {

using protocol::EntryKind;
using testing::Controller;
using testing::remote_row;
using test_support::ScratchDir;

template <typename Rows>
std::vector<std::string> names(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}
using Names = std::vector<std::string>;

TEST(PreparedRows, FilterTheRemotePaneOnlyAndAreReusedUntilSomethingChanges) {
  Controller c;
  state_of(c.app).remote.entries = {remote_row("/s", "report.txt"), remote_row("/s", "notes.md"), remote_row("/s", "Docs", EntryKind::Directory)};
  state_of(c.app).local.entries = {remote_row("/l", "zeta"), remote_row("/l", "alpha")};
  state_of(c.app).search.search_results = {remote_row("/s", "found.md")};
  state_of(c.app).search.filter_text = " REP ";

  // The filter is trimmed and ignores case, so " REP " matches report.txt. It leaves the local
  // pane alone, whose rows come out sorted.
  const auto rows = testing::prepare(c.app);
  EXPECT_EQ(names(rows.remote), (Names{"report.txt"}));
  EXPECT_EQ(names(rows.local), (Names{"alpha", "zeta"}));
  // Not rebuilt: the same order, not an equal one.
  const auto remote_first = rows.remote.begin();
  const auto local_first = rows.local.begin();
  EXPECT_TRUE(testing::prepare(c.app).remote.begin() == remote_first);
  EXPECT_TRUE(testing::prepare(c.app).local.begin() == local_first);

  state_of(c.app).search.filter_text.clear();
  state_of(c.app).view.sort_ascending = false;
  // Folders stay ahead of files even when the order is reversed: Docs comes first, then report.txt
  // before notes.md.
  EXPECT_EQ(names(testing::prepare(c.app).remote), (Names{"Docs", "report.txt", "notes.md"}));

  state_of(c.app).search.search_mode = true;  // the query in the box does not filter the results
  state_of(c.app).search.filter_text = "zzz";
  EXPECT_EQ(names(testing::prepare(c.app).remote), (Names{"found.md"}));
  state_of(c.app).search.search_mode = false;
  state_of(c.app).search.filter_text.clear();

  // A listing of the same size with one entry changed is another listing.
  std::vector<FileEntry> edited = state_of(c.app).remote.entries;
  // The count stays at three, so a size check alone would reuse the old rows. Descending order now
  // puts a-report.txt last.
  edited[0].name = "a-report.txt";
  state_of(c.app).remote.entries = std::move(edited);
  EXPECT_EQ(names(testing::prepare(c.app).remote), (Names{"Docs", "notes.md", "a-report.txt"}));
  state_of(c.app).remote.entries = {remote_row("/s", "new")};
  EXPECT_EQ(names(testing::prepare(c.app).remote), (Names{"new"}));

  EXPECT_EQ(names(c.app.visible_remote_entries()), (Names{"new"}));
  std::vector<FileEntry> some = {remote_row("/", "b"), remote_row("/", "A")};
  c.app.sort_entries(some);
  // Still descending, as set above, so b stays before A.
  EXPECT_EQ(names(some), (Names{"b", "A"}));
}

TEST(PreparedRows, StayReadableWhenTheListingChangesUnderThem) {
  Controller c;
  state_of(c.app).remote.entries = {remote_row("/s", "b"), remote_row("/s", "a"), remote_row("/s", "c")};
  const auto rows = testing::prepare(c.app);

  // Later in the frame an event, a view or a shortcut installs another listing, shorter than
  // the rows: what is drawn after it still reads the list the rows were sorted from.
  state_of(c.app).remote.entries = {remote_row("/t", "only")};
  EXPECT_EQ(names(rows.remote), (Names{"a", "b", "c"}));
  state_of(c.app).remote.entries.clear();
  // Index 2 exists in the prepared rows even though the pane's own list is empty by now.
  EXPECT_EQ(rows.remote[2].path, RemotePath("/s/c"));

  // The next frame shows the new listing.
  EXPECT_EQ(names(testing::prepare(c.app).remote), Names{});
}

TEST(SavedProfiles, ASignInIsRememberedTrimmedWithoutThePasswordAndWritten) {
  ScratchDir dir;
  // Points the configuration folder at the scratch folder before the controller exists, and stays
  // in scope so that the reads below look in the same place.
  const platform::UserFoldersOverride config_home({.config = dir.path()});

  Controller c;
  c.log->run_local_work = true;  // the writes run at once, into the scratch folder
  state_of(c.app).sign_in.saved_profiles = {SavedProfile{"quic://", "files.example", "", "/old", "ana"},
                          SavedProfile{"quic://", "other", "", "", "bo"}};
  state_of(c.app).form.protocol = " quic:// ";
  state_of(c.app).form.server_input = " ana:hunter2@files.example ";
  state_of(c.app).form.username = "ana ";
  state_of(c.app).form.certs_dir = " /new ";
  state_of(c.app).form.password = "hunter2";
  c.app.save_current_profile();
  // The new profile goes first. The password is cut out of the address while the user name before
  // it stays, and the older entry remains beside it with its own server text.
  const std::vector<SavedProfile> want = {SavedProfile{"quic://", "ana@files.example", "", "/new", "ana"},
                                          SavedProfile{"quic://", "files.example", "", "/old", "ana"},
                                          SavedProfile{"quic://", "other", "", "", "bo"}};
  EXPECT_EQ(state_of(c.app).sign_in.saved_profiles, want);
  EXPECT_EQ(read_profiles_file(), want);
  std::ifstream in(dir / "sorvani-explorer" / "profiles.json");
  // Searches the raw text, since the password was given twice, in its own field and inside the
  // address, and must be saved from neither.
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("hunter2"), std::string::npos);

  state_of(c.app).view.theme = theme::ThemeMode::Light;
  state_of(c.app).view.split_local_pane = false;
  c.app.save_settings();
  EXPECT_EQ(read_settings_file(), (AppSettings{theme::ThemeMode::Light, false}));
}

}  // namespace
}  // namespace orvexa::app
