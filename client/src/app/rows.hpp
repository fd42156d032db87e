#pragma once
// The rows the panes show: the stored listings filtered and sorted by the window's one sort key.
// Rows are recomputed only when what they depend on changes, never copied every frame.

#include "app/types.hpp"
#include "protocol/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvexa::app {

// The full Unicode lower-case mapping of a UTF-8 text.
std::string lower_case(std::string_view text);

// Folders first in both directions; then the column, reversed when descending. Descending
// swaps the arguments rather than negating, so the order stays strict.
bool row_before(const protocol::FileEntry& a, const protocol::FileEntry& b, SortColumn column, bool ascending);

// A stable sort by row_before: ties keep the listing's order.
void sort_entries(std::vector<protocol::FileEntry>& rows, SortColumn column, bool ascending);

// The remote rows before sorting: every search result while searching, else the entries whose
// lower-cased name contains the trimmed, lower-cased filter (all of them for a blank filter).
std::vector<protocol::FileEntry> visible_remote_entries(const std::vector<protocol::FileEntry>& remote_entries,
                                                        const std::vector<protocol::FileEntry>& search_results,
                                                        bool search_mode, std::string_view filter_text);

// What one pane's rows depend on. The listing is known by its address, its size and a revision
// that its owner bumps whenever it changes the list.
struct RowInputs {
  const std::vector<protocol::FileEntry>* listing = nullptr;
  std::size_t listing_size = 0;
  std::uint64_t listing_revision = 0;
  std::string filter;  // trimmed
  SortColumn column = SortColumn::Name;
  bool ascending = true;
  bool show_hidden = false;

  friend bool operator==(const RowInputs&, const RowInputs&) = default;
};

// Rebuilds one pane's shown rows only when their inputs differ from the last refresh.
class RowCache {
 public:
  // Fills `rows` from `listing` (filtered as visible_remote_entries does, then sorted) unless
  // the inputs are those of the last call; says whether it rebuilt.
  bool refresh(std::vector<protocol::FileEntry>& rows, const std::vector<protocol::FileEntry>& listing,
               std::uint64_t listing_revision, std::string_view filter, SortColumn column, bool ascending,
               bool show_hidden);

  // Rebuilds so far, so a caller can tell a frame that reused its rows.
  std::uint64_t builds() const { return builds_; }

 private:
  std::optional<RowInputs> inputs_;
  std::uint64_t builds_ = 0;
};

}  // namespace orvexa::app
