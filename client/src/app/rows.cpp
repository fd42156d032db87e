#include "app/rows.hpp"

#include "app/app.hpp"

#include "protocol/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <array>
#include <memory>
#include <numeric>

namespace orvexa::app {
namespace {

using protocol::EntryKind;
using protocol::FileEntry;
using Index = std::uint32_t;

bool is_folder(const FileEntry& e) { return e.kind == EntryKind::Directory; }

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Lower case of the two-byte code points, where the full mapping is the simple one except for
// U+0130 (two code points) and capital sigma (final form by context).
constexpr char32_t TABLE_END = 0x800;
bool table_covers(char32_t c) { return c < TABLE_END && c != 0x130 && c != 0x3A3; }

const std::array<char32_t, TABLE_END>& lower_table() {
  static const auto table = [] {
    std::array<char32_t, TABLE_END> t{};
    for (char32_t c = 0; c < TABLE_END; ++c) t[c] = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
    return t;
  }();
  return table;
}

// The lower case of text made of code points the table covers; false (and `out` as it was)
// for any other text.
bool append_lower_by_table(std::string& out, std::string_view text) {
  namespace utf8 = protocol::utf8;
  const std::size_t start = out.size();
  const auto& table = lower_table();
  for (std::size_t pos = 0; pos < text.size();) {
    if (utf8::valid_width_at(text, pos) == 0) {
      out.resize(start);
      return false;
    }
    const char32_t c = utf8::decode_at(text, pos);
    if (!table_covers(c)) {
      out.resize(start);
      return false;
    }
    utf8::append_code_point(out, table[c]);
  }
  return true;
}

// Appends the lower-case form of `text` to `out`.
void append_lower(std::string& out, std::string_view text) {
  // Plain ASCII maps byte for byte; only other text needs the Unicode tables.
  const std::size_t start = out.size();
  bool ascii = true;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  }
  if (ascii) {
    out.append(text);
    for (std::size_t i = start; i < out.size(); ++i) {
      if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
    }
    return;
  }
  if (append_lower_by_table(out, text)) return;
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &status));
  }();
  if (!map) {
    out.append(text);
    return;
  }
  std::size_t room = text.size() + 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + room);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data() + start, static_cast<int32_t>(room), text.data(),
                                           static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      room = static_cast<std::size_t>(n);
      continue;
    }
    out.resize(start + (U_FAILURE(status) ? 0 : static_cast<std::size_t>(n)));
    if (U_FAILURE(status)) out.append(text);
    return;
  }
  out.resize(start);
  out.append(text);
}

bool column_less(const FileEntry& a, const FileEntry& b, SortColumn column) {
  switch (column) {
    case SortColumn::Name: return lower_case(a.name) < lower_case(b.name);
    case SortColumn::Size: return a.size < b.size;
    case SortColumn::Permissions: return a.permissions < b.permissions;
    case SortColumn::Modified: return a.modified_unix < b.modified_unix;  // none before any time
    case SortColumn::Type: return a.mime_hint < b.mime_hint;
  }
  return false;
}

// Stable-sorts `order` (indices into `rows`) as row_before would, comparing keys computed once
// per row and held compactly, so 100,000 rows sort without touching the entries again.
void sort_indices(const std::vector<FileEntry>& rows, std::vector<Index>& order, SortColumn column, bool ascending) {
  if (order.size() < 2) return;
  // The folder rule holds in both directions: folders first, each group then by the column.
  const auto files = std::stable_partition(order.begin(), order.end(), [&](Index i) { return is_folder(rows[i]); });
  auto sort_groups = [&](auto less) {
    auto directed = [&](Index i, Index j) { return ascending ? less(i, j) : less(j, i); };
    std::stable_sort(order.begin(), files, directed);
    std::stable_sort(files, order.end(), directed);
  };
  switch (column) {
    case SortColumn::Name: {
      // The lower-cased names side by side in one buffer.
      std::string text;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> spans(rows.size());
      for (Index i : order) {
        const std::size_t at = text.size();
        append_lower(text, rows[i].name);
        spans[i] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(text.size() - at)};
      }
      const std::string_view all = text;
      sort_groups([&](Index i, Index j) {
        return all.substr(spans[i].first, spans[i].second) < all.substr(spans[j].first, spans[j].second);
      });
      break;
    }
    case SortColumn::Size:
    case SortColumn::Permissions: {
      std::vector<std::uint64_t> keys(rows.size());
      for (Index i : order) keys[i] = column == SortColumn::Size ? rows[i].size : rows[i].permissions;
      sort_groups([&](Index i, Index j) { return keys[i] < keys[j]; });
      break;
    }
    case SortColumn::Modified: {
      std::vector<std::pair<bool, std::int64_t>> keys(rows.size());
      for (Index i : order) keys[i] = {rows[i].modified_unix.has_value(), rows[i].modified_unix.value_or(0)};
      sort_groups([&](Index i, Index j) { return keys[i] < keys[j]; });
      break;
    }
    case SortColumn::Type:
      sort_groups([&](Index i, Index j) { return rows[i].mime_hint < rows[j].mime_hint; });
      break;
  }
}

// The indices of the entries whose lower-cased name contains the trimmed, lower-cased filter.
std::vector<Index> matching(const std::vector<FileEntry>& from, std::string_view filter) {
  std::vector<Index> out;
  const std::string_view trimmed = protocol::utf8::trim_white_space(filter);
  if (trimmed.empty()) {
    out.resize(from.size());
    std::iota(out.begin(), out.end(), Index{0});
    return out;
  }
  const std::string needle = lower_case(trimmed);
  std::string name;
  for (std::size_t i = 0; i < from.size(); ++i) {
    name.clear();
    append_lower(name, from[i].name);
    if (name.find(needle) != std::string::npos) out.push_back(static_cast<Index>(i));
  }
  return out;
}

// Copies the chosen entries into `out` in order, assigning over the entries already there so
// their text storage is reused where it fits.
void pick_into(std::vector<FileEntry>& out, const std::vector<FileEntry>& from, const std::vector<Index>& order) {
  if (out.size() > order.size()) out.resize(order.size());
  out.reserve(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k < out.size()) out[k] = from[order[k]];
    else out.push_back(from[order[k]]);
  }
}

}  // namespace

std::string lower_case(std::string_view text) {
  std::string out;
  append_lower(out, text);
  return out;
}

bool row_before(const FileEntry& a, const FileEntry& b, SortColumn column, bool ascending) {
  if (is_folder(a) != is_folder(b)) return is_folder(a);
  return ascending ? column_less(a, b, column) : column_less(b, a, column);
}

void sort_entries(std::vector<FileEntry>& rows, SortColumn column, bool ascending) {
  if (rows.size() < 2) return;
  std::vector<Index> order(rows.size());
  std::iota(order.begin(), order.end(), Index{0});
  sort_indices(rows, order, column, ascending);
  std::vector<FileEntry> sorted;
  sorted.reserve(rows.size());
  for (Index i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

std::vector<FileEntry> visible_remote_entries(const std::vector<FileEntry>& remote_entries,
                                              const std::vector<FileEntry>& search_results, bool search_mode,
                                              std::string_view filter_text) {
  if (search_mode) return search_results;
  std::vector<FileEntry> out;
  pick_into(out, remote_entries, matching(remote_entries, filter_text));
  return out;
}

bool RowCache::refresh(std::vector<FileEntry>& rows, const std::vector<FileEntry>& listing,
                       std::uint64_t listing_revision, std::string_view filter, SortColumn column, bool ascending,
                       bool show_hidden) {
  RowInputs now{&listing, listing.size(), listing_revision, std::string(protocol::utf8::trim_white_space(filter)),
                column, ascending, show_hidden};
  if (inputs_ && *inputs_ == now) return false;
  // Filter and sort by index, then copy each shown entry once, in its place.
  std::vector<Index> order = matching(listing, now.filter);
  sort_indices(listing, order, column, ascending);
  pick_into(rows, listing, order);
  inputs_ = std::move(now);
  ++builds_;
  return true;
}

// ---- The rows of the window's panes ----

void OrvexaApp::sort_entries(std::vector<FileEntry>& rows) const { app::sort_entries(rows, sort_column, sort_ascending); }

std::vector<FileEntry> OrvexaApp::visible_remote_entries() const {
  return app::visible_remote_entries(remote_entries, search_results, search_mode, filter_text);
}

const FrameRows& OrvexaApp::prepare_rows() {
  // The filter never applies to the local pane, nor to search results.
  local_rows_cache_.refresh(frame_rows_.local, local_entries, listings_revision, "", sort_column, sort_ascending,
                            show_hidden);
  remote_rows_cache_.refresh(frame_rows_.remote, search_mode ? search_results : remote_entries, listings_revision,
                             search_mode ? std::string_view() : std::string_view(filter_text), sort_column,
                             sort_ascending, show_hidden);
  return frame_rows_;
}

}  // namespace orvexa::app
