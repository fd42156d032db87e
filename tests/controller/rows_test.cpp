/*
 * Checks how a listing becomes the rows a pane shows: ordered by a column, cut down by a filter,
 * and kept until an input changes. Expected orders are written out by hand for small listings,
 * while larger generated ones are measured against a reference, either std::stable_sort with
 * row_before or platform::lower_case. Rows are built in memory by one helper and mostly compared
 * by name alone. The cache test is the one that depends on sequence, since each refresh is judged
 * against the inputs of the refresh before it.
 */
#include "app/rows.hpp"
#include "platform/text_case.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

namespace orvexa::app {
namespace {

using protocol::EntryKind;
using protocol::FileEntry;

// Builds a row under /d/ with defaults for the columns a test does not care about. Rows made from
// a name alone therefore tie on size, time, type and permissions, and only their name or listing
// position can tell them apart.
FileEntry entry(std::string name, EntryKind kind = EntryKind::File, std::uint64_t size = 0,
                std::optional<std::int64_t> modified = std::nullopt, std::string mime = "", std::uint32_t mode = 0644) {
  FileEntry e;
  // The path has to be built before the next statement moves `name` away; in the other order it
  // would be made from a moved-from string.
  e.path = remote_path::RemotePath("/d/" + name);
  e.name = std::move(name);
  e.kind = kind;
  e.size = size;
  e.modified_unix = modified;
  e.mime_hint = std::move(mime);
  e.permissions = mode;
  return e;
}

// A template because it is used both on plain vectors of entries and on ShownRows.
template <typename Rows>
std::vector<std::string> names(const Rows& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.name);
  return out;
}

using Names = std::vector<std::string>;

// Folders come first in both directions, and a symlink sorts among the files. Descending is not
// the ascending list reversed: Banana and apple are both 10 bytes, so by size they stay in listing
// order either way. Names have no numeric ordering, so file10 precedes file9 because '1' is below
// '9'. A missing time counts as earlier than any time given here, which puts Banana first among
// the files when ascending and last when descending.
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
    // Each case sorts a fresh copy. Sorting the previous result again would settle ties by that
    // order instead of the listing's.
    auto rows = listing;
    sort_entries(rows, c.column, c.ascending);
    EXPECT_EQ(names(rows), c.want) << int(c.column) << (c.ascending ? " ascending" : " descending");
  }
}

// The sort key is the lower-cased name compared byte by byte, with a shorter name before a longer
// one it begins. ΣΑΣ lower-cases to σας with a final sigma, so it equals the second name and the
// two keep their listing order, while α (CE B1) sorts before σ (CF 83).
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
  // Lower-casing can lengthen a text: İ takes two bytes, but its result is an i followed by a
  // combining dot, three bytes in all. Code that sizes a buffer from the input must allow for
  // this.
  EXPECT_EQ(lower_case("ÀÉÎ Straße İ"), "àéî straße i̇");
  EXPECT_EQ(lower_case("ΟΔΟΣ"), "οδος");  // the final sigma
}

TEST(LowerCase, MapsAsThePlatformDoesAndKeepsBytesThatAreNotText) {
  // Sigma at the end of a word and elsewhere, looked through marks and punctuation both ways;
  // text in the fast table's range and beyond it.
  const char* texts[] = {"ΟΔΟΣ", "ΣΊΣΥΦΟΣ", "Σ", "ΑΣ", "ΑΣΑ", "ΑΣ.", "Α.Σ", "ΑΣ.Β", "Α\u0301Σ", "ΑΣ\u0301",
                         "ΑΣ'Β", "1Σ", "ΣΑΣ ΣΑΣ", "ÀÉÎ Straße", "İstanbul", "ǅemal", "Ärger", "ДОМ",
                         "ՀԱՅ", "ΑΣ\u4E2D", "ＡＢＣ", "Ⅻ", "ꙀΣ", "plain ASCII"};
  // The platform's own mapping is the reference, so no expected strings are written here. A change
  // to the fast table must keep agreeing with it, above all for sigma, whose lower-case form
  // depends on the letters around it.
  for (const char* text : texts) EXPECT_EQ(lower_case(text), platform::lower_case(text)) << text;
  // The literal is split because a hex escape takes in every hex digit that follows: "\xFFB" would
  // be read as one oversized escape.
  EXPECT_EQ(lower_case("Ä\xFF" "B"), "ä\xFF" "b");
  // A lone lead byte at the end of the text is kept as it is, and the letter before it is still
  // mapped.
  EXPECT_EQ(lower_case("Ω\xC3"), "ω\xC3");
}

// Standard sorts have undefined behaviour when the comparison is not a strict weak order, so its
// rules are tested over every triple of rows. The small moduli give few distinct values, hence
// many ties, and every fourth row has no time. Forty rows make 64,000 triples for each column and
// direction.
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
          // Two rows are equivalent when neither goes before the other. This relation must carry
          // over as well: if a ties with b and b with c, then a must tie with c, or a group of
          // ties would have no consistent place in the order.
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

TEST(SortEntries, GivesTheOrderOfAStableSortByTheComparison) {
  // Values at the edges of what a sort key holds: names that agree for 11 to 25 bytes or
  // differ only in case or length, times at both ends and none, sizes at both ends, MIME hints
  // that share a beginning.
  const std::string shared = "IMG_2024_0101_";
  // The one name holding a NUL is given an explicit length, since a plain literal would stop at
  // the NUL and become a second "a". A key padded with zero bytes could confuse these two names.
  const std::vector<std::string> names = {
      shared + "b.jpg", shared + "a.jpg", shared + "A.jpg", shared, shared + "a", "img_2024_010", "IMG_2024_01",
      "IMG_2024_0101_aaaaaaaaaaaaab", "IMG_2024_0101_aaaaaaaaaaaaaa", std::string("a\0", 2), "a", "A", "ΣΑΣ", "σας",
      "Äb", "äa", "", "zz"};
  // An absent time and INT64_MIN are both present, so a key that stored one as the other would be
  // caught wherever row_before tells them apart.
  const std::optional<std::int64_t> times[] = {std::nullopt, INT64_MIN, INT64_MAX, 0, -1, 1, std::nullopt};
  const std::uint64_t sizes[] = {0, UINT64_MAX, 1, UINT64_MAX - 1, 0};
  const char* mimes[] = {"text/plain", "text/plain-extra", "", "text/plai", "image/png", "text/plain"};
  std::vector<FileEntry> rows;
  // Three rounds of the 18 names give 54 rows. The sizes repeat every 5 rows and the times every
  // 7, neither sharing a factor with 18, so the three copies of a name meet different slots of
  // both lists.
  for (std::size_t i = 0; i < names.size() * 3; ++i) {
    rows.push_back(entry(names[i % names.size()], i % 4 == 1 ? EntryKind::Directory : EntryKind::File,
                         sizes[i % std::size(sizes)], times[i % std::size(times)], mimes[i % std::size(mimes)],
                         std::uint32_t(i % 3 == 0 ? 0xFFFFFFFF : i % 2)));
    rows.back().path = remote_path::RemotePath("/d/" + std::to_string(i));  // tells equal names apart
  }
  for (auto column : {SortColumn::Name, SortColumn::Size, SortColumn::Permissions, SortColumn::Modified, SortColumn::Type}) {
    for (bool ascending : {true, false}) {
      auto want = rows;
      std::stable_sort(want.begin(), want.end(),
                       [&](const FileEntry& a, const FileEntry& b) { return row_before(a, b, column, ascending); });
      auto got = rows;
      sort_entries(got, column, ascending);
      // Whole rows are compared, because a list of names would look right even if two rows with
      // equal names had changed places.
      EXPECT_EQ(got, want) << int(column) << (ascending ? " ascending" : " descending");
    }
  }
}

// The filter matches anywhere in the name: " REP " becomes "rep", which is found in report.txt and
// also inside prepare.sh. Trimming covers the no-break space and the tab as well as plain spaces.
// While searching, the results are shown whole whatever the filter says, so "zzz" still gives both
// hits.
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

// refresh returns true when it rebuilds the rows and false when it leaves them alone. Both the
// iterator and the build count are checked, so a rebuild that happened to give equal rows would
// still be noticed.
TEST(RowCache, RebuildsOnlyWhenAnInputChanges) {
  std::vector<FileEntry> entries = {entry("b"), entry("a"), entry("c.md")};
  EntryList listing = entries;
  ShownRows rows;
  RowCache cache;
  EXPECT_TRUE(cache.refresh(rows, listing, "", SortColumn::Name, true, false));
  EXPECT_EQ(names(rows), (Names{"a", "b", "c.md"}));

  // Same inputs, and a filter that trims to the same text: the rows are reused.
  const auto first = rows.begin();
  EXPECT_FALSE(cache.refresh(rows, listing, "", SortColumn::Name, true, false));
  EXPECT_FALSE(cache.refresh(rows, listing, "  ", SortColumn::Name, true, false));
  EXPECT_TRUE(rows.begin() == first);
  EXPECT_EQ(cache.builds(), 1u);

  // Each step changes one input; a changed listing is a new list, even of the same size.
  struct Step {
    std::function<void()> change;
    std::string filter;
    SortColumn column;
    bool ascending;
    bool hidden;
    Names want;
  };
  // The steps build on one another and must run in this order. A rebuild is expected even when the
  // rows come out the same, as when only the last flag changes and c.md remains. All sizes are 0,
  // so sorting by size gives back the listing order, b before a.
  const Step steps[] = {
      {[] {}, "", SortColumn::Name, false, false, {"c.md", "b", "a"}},
      {[] {}, "", SortColumn::Size, false, false, {"b", "a", "c.md"}},
      {[] {}, "md", SortColumn::Size, false, false, {"c.md"}},
      {[] {}, "md", SortColumn::Size, false, true, {"c.md"}},
      {[&] { entries[2].name = "d.md"; listing = entries; }, "md", SortColumn::Size, false, true, {"d.md"}},
      {[&] { entries.push_back(entry("e.md")); listing = entries; }, "md", SortColumn::Size, false, true, {"d.md", "e.md"}},
  };
  for (const auto& s : steps) {
    // The lambda runs before refresh and edits `entries`, then assigns it to `listing`; that
    // assignment is what gives the cache a new list to notice.
    s.change();
    EXPECT_TRUE(cache.refresh(rows, listing, s.filter, s.column, s.ascending, s.hidden));
    EXPECT_EQ(names(rows), s.want);
  }

  // An equal list installed anew is another listing too; a copy of the handle is the same one.
  EntryList other = std::vector<FileEntry>(listing);
  EXPECT_TRUE(cache.refresh(rows, other, "md", SortColumn::Size, false, true));
  EntryList same = other;
  EXPECT_FALSE(cache.refresh(rows, same, "md", SortColumn::Size, false, true));
  EXPECT_EQ(names(rows), (Names{"d.md", "e.md"}));
}

}  // namespace
}  // namespace orvexa::app
