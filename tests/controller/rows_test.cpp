#include "app/rows.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace orvexa::app {
namespace {

using protocol::EntryKind;
using protocol::FileEntry;

FileEntry entry(std::string name, EntryKind kind = EntryKind::File, std::uint64_t size = 0,
                std::optional<std::int64_t> modified = std::nullopt, std::string mime = "", std::uint32_t mode = 0644) {
  FileEntry e;
  e.path = remote_path::RemotePath("/d/" + name);
  e.name = std::move(name);
  e.kind = kind;
  e.size = size;
  e.modified_unix = modified;
  e.mime_hint = std::move(mime);
  e.permissions = mode;
  return e;
}

std::vector<std::string> names(const std::vector<FileEntry>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

using Names = std::vector<std::string>;

TEST(SortEntries, OrdersByEachColumnAndDirectionWithFoldersFirst) {
  // Listing order matters: ties must keep it.
  const std::vector<FileEntry> listing = {
      entry("file9", EntryKind::File, 30, 200, "text/plain", 0600),
      entry("Banana", EntryKind::File, 10, std::nullopt, "image/png", 0644),
      entry("zdir", EntryKind::Directory, 0, 100, "", 0755),
      entry("apple", EntryKind::File, 10, 50, "application/zip", 0640),
      entry("link", EntryKind::Symlink, 5, 300, "", 0777),
      entry("Adir", EntryKind::Directory, 0, std::nullopt, "", 0700),
      entry("file10", EntryKind::File, 20, 200, "text/plain", 0644),
  };
  struct Case {
    SortColumn column;
    bool ascending;
    Names want;
  };
  const Case cases[] = {
      {SortColumn::Name, true, {"Adir", "zdir", "apple", "Banana", "file10", "file9", "link"}},
      {SortColumn::Name, false, {"zdir", "Adir", "link", "file9", "file10", "Banana", "apple"}},
      {SortColumn::Size, true, {"zdir", "Adir", "link", "Banana", "apple", "file10", "file9"}},
      {SortColumn::Size, false, {"zdir", "Adir", "file9", "file10", "Banana", "apple", "link"}},
      {SortColumn::Modified, true, {"Adir", "zdir", "Banana", "apple", "file9", "file10", "link"}},
      {SortColumn::Modified, false, {"zdir", "Adir", "link", "file9", "file10", "apple", "Banana"}},
      {SortColumn::Permissions, true, {"Adir", "zdir", "file9", "apple", "Banana", "file10", "link"}},
      {SortColumn::Permissions, false, {"zdir", "Adir", "link", "Banana", "file10", "apple", "file9"}},
      {SortColumn::Type, true, {"zdir", "Adir", "link", "apple", "Banana", "file9", "file10"}},
      {SortColumn::Type, false, {"zdir", "Adir", "file9", "file10", "Banana", "apple", "link"}},
  };
  for (const auto& c : cases) {
    auto rows = listing;
    sort_entries(rows, c.column, c.ascending);
    EXPECT_EQ(names(rows), c.want) << int(c.column) << (c.ascending ? " ascending" : " descending");
  }
}

TEST(SortEntries, NamesCompareLowerCasedAsBytes) {
  struct Case {
    Names in, want;
  };
  const Case cases[] = {
      {{"ab", "a"}, {"a", "ab"}},
      {{"b", "A", "a"}, {"A", "a", "b"}},  // equal keys keep their order
      {{"ÉCOLE", "ecole", "zeta"}, {"ecole", "zeta", "ÉCOLE"}},  // é is bytes C3 A9, after z
      {{"ΣΑΣ", "σας", "α"}, {"α", "ΣΑΣ", "σας"}},
  };
  for (const auto& c : cases) {
    std::vector<FileEntry> rows;
    for (const auto& n : c.in) rows.push_back(entry(n));
    sort_entries(rows, SortColumn::Name, true);
    EXPECT_EQ(names(rows), c.want);
  }
  EXPECT_EQ(lower_case("ÀÉÎ Straße İ"), "àéî straße i̇");
  EXPECT_EQ(lower_case("ΟΔΟΣ"), "οδος");  // the final sigma
}

TEST(SortEntries, TheComparisonIsAStrictWeakOrderInBothDirections) {
  std::vector<FileEntry> rows;
  for (int i = 0; i < 40; ++i) {
    rows.push_back(entry("n" + std::to_string(i % 7), i % 5 == 0 ? EntryKind::Directory : EntryKind::File,
                         std::uint64_t(i % 3), i % 4 ? std::optional<std::int64_t>(i % 6) : std::nullopt,
                         i % 2 ? "text/plain" : "image/png", std::uint32_t(i % 4)));
  }
  for (auto column : {SortColumn::Name, SortColumn::Size, SortColumn::Permissions, SortColumn::Modified, SortColumn::Type}) {
    for (bool ascending : {true, false}) {
      auto before = [&](const FileEntry& a, const FileEntry& b) { return row_before(a, b, column, ascending); };
      for (const auto& a : rows) {
        EXPECT_FALSE(before(a, a));
        for (const auto& b : rows) {
          if (before(a, b)) {
            EXPECT_FALSE(before(b, a));
          }
          const bool a_eq_b = !before(a, b) && !before(b, a);
          for (const auto& c : rows) {
            if (before(a, b) && before(b, c)) {
              EXPECT_TRUE(before(a, c));
            }
            if (a_eq_b && !before(b, c) && !before(c, b)) {
              EXPECT_TRUE(!before(a, c) && !before(c, a));
            }
          }
        }
      }
      auto sorted = rows;
      sort_entries(sorted, column, ascending);
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), before));
    }
  }
}

TEST(VisibleRemoteEntries, FiltersByTrimmedLowerCasedNameUnlessSearching) {
  const std::vector<FileEntry> listing = {entry("report.txt"), entry("notes.md"), entry("prepare.sh"),
                                          entry("ÜBER.txt")};
  const std::vector<FileEntry> results = {entry("hit.md"), entry("other")};
  struct Case {
    std::string filter;
    bool searching;
    Names want;
  };
  const Case cases[] = {
      {"", false, {"report.txt", "notes.md", "prepare.sh", "ÜBER.txt"}},
      {"   ", false, {"report.txt", "notes.md", "prepare.sh", "ÜBER.txt"}},
      {" REP ", false, {"report.txt", "prepare.sh"}},
      {"\u00A0md\t", false, {"notes.md"}},
      {"über", false, {"ÜBER.txt"}},
      {"zzz", false, {}},
      {"zzz", true, {"hit.md", "other"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names(visible_remote_entries(listing, results, c.searching, c.filter)), c.want) << c.filter;
  }
}

TEST(RowCache, RebuildsOnlyWhenAnInputChanges) {
  std::vector<FileEntry> listing = {entry("b"), entry("a"), entry("c.md")};
  std::vector<FileEntry> rows;
  RowCache cache;
  EXPECT_TRUE(cache.refresh(rows, listing, 0, "", SortColumn::Name, true, false));
  EXPECT_EQ(names(rows), (Names{"a", "b", "c.md"}));

  // Same inputs, and a filter that trims to the same text: the rows are reused.
  const FileEntry* first = rows.data();
  EXPECT_FALSE(cache.refresh(rows, listing, 0, "", SortColumn::Name, true, false));
  EXPECT_FALSE(cache.refresh(rows, listing, 0, "  ", SortColumn::Name, true, false));
  EXPECT_EQ(rows.data(), first);
  EXPECT_EQ(cache.builds(), 1u);

  struct Step {
    std::function<void()> change;
    std::uint64_t revision;
    std::string filter;
    SortColumn column;
    bool ascending;
    bool hidden;
    Names want;
  };
  const Step steps[] = {
      {[] {}, 0, "", SortColumn::Name, false, false, {"c.md", "b", "a"}},
      {[] {}, 0, "", SortColumn::Size, false, false, {"b", "a", "c.md"}},
      {[] {}, 0, "md", SortColumn::Size, false, false, {"c.md"}},
      {[] {}, 0, "md", SortColumn::Size, false, true, {"c.md"}},
      {[&] { listing[2].name = "d.md"; }, 1, "md", SortColumn::Size, false, true, {"d.md"}},
      {[&] { listing.push_back(entry("e.md")); }, 1, "md", SortColumn::Size, false, true, {"d.md", "e.md"}},
  };
  for (const auto& s : steps) {
    s.change();
    EXPECT_TRUE(cache.refresh(rows, listing, s.revision, s.filter, s.column, s.ascending, s.hidden));
    EXPECT_EQ(names(rows), s.want);
  }

  // Another list of the same size is another listing.
  std::vector<FileEntry> other = listing;
  other[0].name = "zz.md";
  EXPECT_TRUE(cache.refresh(rows, other, 1, "md", SortColumn::Size, false, true));
  EXPECT_EQ(names(rows), (Names{"zz.md", "d.md", "e.md"}));
}

}  // namespace
}  // namespace orvexa::app
