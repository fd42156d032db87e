#pragma once
// The rows the panes show: the stored listings filtered and sorted by the window's one sort key.
// Rows are an order of indices into the listing they were made from, recomputed only when what
// they depend on changes; no entry is copied.

#include "app/entry_list.hpp"
#include "app/types.hpp"
#include "protocol/records.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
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

// One pane's shown rows: entries of a listing in shown order. It keeps the listing it was made
// from alive, so it reads the same entries however the state's listing changes meanwhile.
class ShownRows {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = protocol::FileEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = const protocol::FileEntry*;
    using reference = const protocol::FileEntry&;

    const_iterator() = default;
    reference operator*() const { return entries_[*at_]; }
    pointer operator->() const { return &entries_[*at_]; }
    reference operator[](difference_type n) const { return entries_[at_[n]]; }
    const_iterator& operator++() { return ++at_, *this; }
    const_iterator operator++(int) { auto old = *this; ++at_; return old; }
    const_iterator& operator--() { return --at_, *this; }
    const_iterator operator--(int) { auto old = *this; --at_; return old; }
    const_iterator& operator+=(difference_type n) { return at_ += n, *this; }
    const_iterator& operator-=(difference_type n) { return at_ -= n, *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) { return a.at_ - b.at_; }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.at_ == b.at_; }
    friend std::strong_ordering operator<=>(const const_iterator& a, const const_iterator& b) { return a.at_ <=> b.at_; }

   private:
    friend class ShownRows;
    const_iterator(const protocol::FileEntry* entries, const std::uint32_t* at) : entries_(entries), at_(at) {}
    const protocol::FileEntry* entries_ = nullptr;
    const std::uint32_t* at_ = nullptr;
  };
  using iterator = const_iterator;
  using value_type = protocol::FileEntry;
  using size_type = std::size_t;

  ShownRows() = default;
  // These rows in this order (rows put together by hand, as tests and one-off callers do).
  ShownRows(std::vector<protocol::FileEntry> rows);  // implicit by design
  // The entries of `listing` at the indices of `order`, in that order.
  ShownRows(EntryList listing, std::vector<std::uint32_t> order);
  ShownRows& operator=(std::vector<protocol::FileEntry> rows) { return *this = ShownRows(std::move(rows)); }

  std::size_t size() const { return order_.size(); }
  bool empty() const { return order_.empty(); }
  const protocol::FileEntry& operator[](std::size_t i) const { return listing_[order_[i]]; }
  const_iterator begin() const { return {listing_.entries().data(), order_.data()}; }
  const_iterator end() const { return {listing_.entries().data(), order_.data() + order_.size()}; }

 private:
  EntryList listing_;
  std::vector<std::uint32_t> order_;
};

// Rebuilds one pane's shown rows only when their inputs differ from the last refresh.
class RowCache {
 public:
  // Makes `rows` those of `listing`, filtered as visible_remote_entries does and sorted,
  // unless the inputs are those of the last call; says whether it rebuilt.
  bool refresh(ShownRows& rows, const EntryList& listing, std::string_view filter, SortColumn column, bool ascending,
               bool show_hidden);

  // Rebuilds so far, so a caller can tell a frame that reused its rows.
  std::uint64_t builds() const { return builds_; }

 private:
  // What the rows depend on. Holding the listing keeps that version alive, so no later list
  // can take its identity.
  struct Inputs {
    EntryList listing;
    std::string filter;  // trimmed
    SortColumn column = SortColumn::Name;
    bool ascending = true;
    bool show_hidden = false;

    bool same_as(const Inputs& o) const {
      return listing.identity() == o.listing.identity() && filter == o.filter && column == o.column &&
             ascending == o.ascending && show_hidden == o.show_hidden;
    }
  };

  std::optional<Inputs> inputs_;
  std::uint64_t builds_ = 0;
};

}  // namespace orvexa::app
