#include "app/rows.hpp"

#include "app/app.hpp"

#include "platform/text_case.hpp"
#include "text/utf8.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <type_traits>
#include <unordered_map>

namespace orvexa::app {
namespace {

using protocol::EntryKind;
using protocol::FileEntry;
using Index = std::uint32_t;

bool is_folder(const FileEntry& e) { return e.kind == EntryKind::Directory; }

// ---- Lower case ----

// What the lower-case mapping needs of each one- and two-byte code point, learnt from the
// platform's own mapping once: its lower case when that is one code point whatever its
// neighbours (NOT_COVERED otherwise: U+0130 maps to two), and how it takes part in the rule
// that lower-cases capital sigma to its final form at the end of a word.
constexpr char32_t TABLE_END = 0x800;
constexpr char32_t NOT_COVERED = 0xFFFFFFFF;
constexpr char32_t CAPITAL_SIGMA = 0x3A3;
constexpr char32_t SMALL_SIGMA = 0x3C3;
constexpr char32_t FINAL_SIGMA = 0x3C2;

struct CaseFacts {
  char32_t lower = NOT_COVERED;
  bool cased = false;      // a sigma after it ends a word, one before it does not
  bool skipped = false;    // looked through when the sigma rule seeks its neighbours
};

const std::array<CaseFacts, TABLE_END>& case_table() {
  static const auto table = [] {
    std::array<CaseFacts, TABLE_END> t{};
    const auto ends_in_final_sigma = [](const std::string& text) {
      std::string final_sigma;
      text::append_code_point(final_sigma, FINAL_SIGMA);
      return platform::lower_case(text).ends_with(final_sigma);
    };
    std::string sigma;
    text::append_code_point(sigma, CAPITAL_SIGMA);
    for (char32_t c = 0; c < TABLE_END; ++c) {
      std::string one;
      text::append_code_point(one, c);
      const std::string lower = platform::lower_case(one);
      std::size_t pos = 0;
      if (!lower.empty() && text::valid_width_at(lower, 0) != 0) {
        const char32_t mapped = text::decode_at(lower, pos);
        if (pos == lower.size() && mapped < TABLE_END) t[c].lower = mapped;
      }
      t[c].cased = ends_in_final_sigma(one + sigma);
      t[c].skipped = !t[c].cased && ends_in_final_sigma("A" + one + sigma);
    }
    return t;
  }();
  return table;
}

// Whether the capital sigma at `at` of `text` ends a word: a cased letter before it and none
// after it, looking through the skipped code points both ways.
bool ends_word(const std::u32string& text, std::size_t at) {
  const auto& table = case_table();
  bool before = false;
  for (std::size_t i = at; i-- > 0;) {
    if (table[text[i]].cased) before = true;
    if (!table[text[i]].skipped) break;
  }
  if (!before) return false;
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (table[text[i]].cased) return false;
    if (!table[text[i]].skipped) break;
  }
  return true;
}

// Writes a code point below TABLE_END as UTF-8 at `at`; returns the end.
char* put_small(char* at, char32_t c) {
  if (c < 0x80) {
    *at++ = static_cast<char>(c);
  } else {
    *at++ = static_cast<char>(0xC0 | (c >> 6));
    *at++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return at;
}

// The lower case of text made of code points the table covers; false (and `out` as it was)
// for any other text. Each code point maps to one below TABLE_END, so the result takes at
// most two bytes per code point.
bool append_lower_by_table(std::string& out, std::string_view text) {
  const auto& table = case_table();
  const std::size_t start = out.size();
  out.resize(start + 2 * text.size());
  char* at = out.data() + start;
  bool sigma = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto b = static_cast<unsigned char>(text[pos]);
    char32_t c = b;
    if (b < 0x80) {
      ++pos;
    } else if (b >= 0xC2 && b <= 0xDF && pos + 1 < text.size() &&
               text::is_continuation(text[pos + 1])) {
      c = char32_t{b & 0x1Fu} << 6 | (static_cast<unsigned char>(text[pos + 1]) & 0x3Fu);
      pos += 2;
    } else {
      out.resize(start);  // longer sequences, or not UTF-8
      return false;
    }
    if (table[c].lower == NOT_COVERED) {
      out.resize(start);
      return false;
    }
    sigma |= c == CAPITAL_SIGMA;
    at = put_small(at, table[c].lower);
  }
  if (sigma) {
    // Rare enough to decode again: the sigma's form depends on its neighbours.
    std::u32string points;
    for (std::size_t pos = 0; pos < text.size();) points.push_back(text::decode_at(text, pos));
    at = out.data() + start;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const char32_t c = points[i];
      at = put_small(at, c != CAPITAL_SIGMA ? table[c].lower : ends_word(points, i) ? FINAL_SIGMA : SMALL_SIGMA);
    }
  }
  out.resize(static_cast<std::size_t>(at - out.data()));
  return true;
}

// Appends the lower-case form of `text` to `out`. Bytes that are not UTF-8 are kept as they are.
void append_lower(std::string& out, std::string_view text) {
  if (append_lower_by_table(out, text)) return;
  // The platform maps each run of valid text as a whole, so context rules see the run.
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = pos;
    while (end < text.size()) {
      const std::size_t width = text::valid_width_at(text, end);
      if (width == 0) break;
      end += width;
    }
    if (end > pos) out += platform::lower_case(text.substr(pos, end - pos));
    if (end < text.size()) out += text[end++];
    pos = end;
  }
}

// The lower-cased names of a listing side by side in one buffer.
class LowerNames {
 public:
  explicit LowerNames(const std::vector<FileEntry>& rows) : spans_(rows.size()) {
    std::size_t bytes = 0;
    for (const auto& row : rows) bytes += row.name.size();
    text_.reserve(bytes + bytes / 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::size_t at = text_.size();
      append_lower(text_, rows[i].name);
      spans_[i] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(text_.size() - at)};
    }
  }
  std::string_view operator[](Index row) const {
    return std::string_view(text_).substr(spans_[row].first, spans_[row].second);
  }

 private:
  std::string text_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans_;
};

// ---- Sort ----

// A row as it is sorted, one integer: a bit that puts folders first, 96 bits of the column's
// key (its head), and the row's index. One integer comparison then orders by the folder rule,
// the head and the listing order, and the sort moves plain integers.
__extension__ typedef unsigned __int128 SortKey;
using KeyIt = std::vector<SortKey>::iterator;
constexpr int ROW_BITS = 31;  // far more rows than memory holds entries
constexpr Index MAX_ROWS = Index{1} << ROW_BITS;
constexpr std::size_t TEXT_HEAD = 12;  // bytes of text in a head

// The column's key of a row: 64 high bits and 32 low ones.
struct Head {
  std::uint64_t high = 0;
  std::uint32_t low = 0;
};

Index row_of(SortKey k) { return static_cast<Index>(k & (MAX_ROWS - 1)); }

// `key` with its head replaced; a descending sort reverses the heads, never the folder rule
// or the listing order.
SortKey with_head(SortKey key, Head h, bool ascending) {
  if (!ascending) h = {~h.high, ~h.low};
  const SortKey kept = key & (SortKey{1} << 127 | (MAX_ROWS - 1));
  return kept | SortKey{h.high} << (ROW_BITS + 32) | SortKey{h.low} << ROW_BITS;
}

// Twelve bytes of a text from `from`, big-endian and zero-padded: two texts whose heads differ
// compare as their heads do.
Head text_head(std::string_view s, std::size_t from = 0) {
  s = s.substr(std::min(from, s.size()));
  std::uint64_t high = 0;
  std::uint32_t low = 0;
  const std::size_t n = std::min(s.size(), TEXT_HEAD);
  for (std::size_t i = 0; i < std::min<std::size_t>(n, 8); ++i) {
    high |= std::uint64_t{static_cast<unsigned char>(s[i])} << (56 - 8 * i);
  }
  for (std::size_t i = 8; i < n; ++i) low |= std::uint32_t{static_cast<unsigned char>(s[i])} << (88 - 8 * i);
  return {high, low};
}

Head number_head(std::uint64_t n) { return {n, 0}; }

// Calls `each` on every run of two or more keys with equal heads in sorted [first, last).
template <typename Each>
void for_each_tie(KeyIt first, KeyIt last, Each each) {
  const auto head_part = [](SortKey k) { return k >> ROW_BITS; };
  for (auto run = first; run != last;) {
    auto end = std::find_if(run + 1, last, [&](SortKey k) { return head_part(k) != head_part(*run); });
    if (end - run > 1) each(run, end);
    run = end;
  }
}

// Orders a run of rows whose texts agree up to `depth` bytes by the rest of them, twelve bytes
// at a time, so long shared beginnings (a folder of IMG_2024...) cost integer sorts only.
template <typename TextOf>
void sort_text_ties(KeyIt first, KeyIt last, TextOf text_of, std::size_t depth, bool ascending) {
  bool longer = false;
  for (auto it = first; it != last; ++it) {
    const std::string_view text = text_of(row_of(*it));
    longer |= text.size() > depth;
    *it = with_head(*it, text_head(text, depth), ascending);
  }
  if (!longer) {
    // Equal but for trailing zero bytes, which the padding hides.
    std::stable_sort(first, last, [&](SortKey a, SortKey b) {
      return ascending ? text_of(row_of(a)) < text_of(row_of(b)) : text_of(row_of(b)) < text_of(row_of(a));
    });
    return;
  }
  std::sort(first, last);
  for_each_tie(first, last, [&](KeyIt a, KeyIt b) { sort_text_ties(a, b, text_of, depth + TEXT_HEAD, ascending); });
}

// Sorts `order` (indices into `rows`, ascending) by the folder rule and the column's heads,
// then the listing order; `ties` then orders each run of equal heads (nullptr: heads decide
// alone). The result is that of a stable sort by row_before.
template <typename HeadOf, typename Ties>
void sort_by(const std::vector<FileEntry>& rows, std::vector<Index>& order, bool ascending, HeadOf head, Ties ties) {
  std::vector<SortKey> keys;
  keys.reserve(order.size());
  for (Index i : order) keys.push_back(with_head(SortKey{!is_folder(rows[i])} << 127 | i, head(i), ascending));
  std::sort(keys.begin(), keys.end());
  if constexpr (!std::is_same_v<Ties, std::nullptr_t>) for_each_tie(keys.begin(), keys.end(), ties);
  for (std::size_t k = 0; k < keys.size(); ++k) order[k] = row_of(keys[k]);
}

// Each row's rank among the distinct texts `text_of` gives, in byte order: a listing has few
// MIME hints, so equal ones are told apart by the rank alone.
template <typename TextOf>
std::vector<std::uint32_t> text_ranks(const std::vector<FileEntry>& rows, const std::vector<Index>& order,
                                      TextOf text_of) {
  std::unordered_map<std::string_view, std::uint32_t> index_of;
  std::vector<std::string_view> distinct;
  std::vector<std::uint32_t> rank(rows.size());
  for (Index i : order) {
    auto [at, added] = index_of.try_emplace(text_of(rows[i]), static_cast<std::uint32_t>(distinct.size()));
    if (added) distinct.push_back(at->first);
    rank[i] = at->second;
  }
  std::vector<std::uint32_t> by_text(distinct.size());
  std::iota(by_text.begin(), by_text.end(), 0u);
  std::sort(by_text.begin(), by_text.end(), [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
  std::vector<std::uint32_t> place(distinct.size());
  for (std::uint32_t k = 0; k < by_text.size(); ++k) place[by_text[k]] = k;
  for (Index i : order) rank[i] = place[rank[i]];
  return rank;
}

// Sorts `order` (ascending indices into `rows`) as a stable sort by row_before would.
// `names` holds the lower-cased names when the caller has them already.
void sort_indices(const std::vector<FileEntry>& rows, std::vector<Index>& order, SortColumn column, bool ascending,
                  const LowerNames* names) {
  if (order.size() < 2) return;
  auto by_column = [&](auto head, auto ties) { sort_by(rows, order, ascending, head, ties); };
  switch (column) {
    case SortColumn::Name: {
      std::optional<LowerNames> own;
      if (!names) names = &own.emplace(rows);
      const auto name_of = [&](Index i) { return (*names)[i]; };
      by_column([&](Index i) { return text_head(name_of(i)); },
                [&](KeyIt a, KeyIt b) { sort_text_ties(a, b, name_of, TEXT_HEAD, ascending); });
      break;
    }
    case SortColumn::Size: by_column([&](Index i) { return number_head(rows[i].size); }, nullptr); break;
    case SortColumn::Permissions: by_column([&](Index i) { return number_head(rows[i].permissions); }, nullptr); break;
    case SortColumn::Modified: {
      // Signed times as unsigned keys in the same order, and none before any: a run of equal
      // heads holds either times or, with the earliest time, rows without one, which go first.
      auto head = [&](Index i) {
        const auto& t = rows[i].modified_unix;
        return number_head(t ? static_cast<std::uint64_t>(*t) ^ (std::uint64_t{1} << 63) : 0);
      };
      auto ties = [&](KeyIt a, KeyIt b) {
        std::stable_sort(a, b, [&](SortKey x, SortKey y) {
          const bool x_has = rows[row_of(x)].modified_unix.has_value();
          const bool y_has = rows[row_of(y)].modified_unix.has_value();
          return ascending ? x_has < y_has : y_has < x_has;
        });
      };
      by_column(head, ties);
      break;
    }
    case SortColumn::Type: {
      const auto rank = text_ranks(rows, order, [](const FileEntry& e) -> std::string_view { return e.mime_hint; });
      by_column([&](Index i) { return number_head(rank[i]); }, nullptr);
      break;
    }
  }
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

// ---- Filter ----

std::vector<Index> all_of(std::size_t n) {
  std::vector<Index> out(n);
  std::iota(out.begin(), out.end(), Index{0});
  return out;
}

// The indices of the entries whose lower-cased name contains `needle` (already lower-cased).
std::vector<Index> matching(const LowerNames& names, std::size_t count, std::string_view needle) {
  std::vector<Index> out;
  for (Index i = 0; i < count; ++i) {
    if (names[i].find(needle) != std::string_view::npos) out.push_back(i);
  }
  return out;
}

// The shown order of `rows`: filtered by the trimmed `filter`, then sorted.
std::vector<Index> shown_order(const std::vector<FileEntry>& rows, std::string_view filter, SortColumn column,
                               bool ascending) {
  const std::string_view trimmed = text::trim_white_space(filter);
  if (trimmed.empty() && column != SortColumn::Name) {
    auto order = all_of(rows.size());
    sort_indices(rows, order, column, ascending, nullptr);
    return order;
  }
  const LowerNames names(rows);
  auto order = trimmed.empty() ? all_of(rows.size()) : matching(names, rows.size(), lower_case(trimmed));
  sort_indices(rows, order, column, ascending, &names);
  return order;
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
  auto order = all_of(rows.size());
  sort_indices(rows, order, column, ascending, nullptr);
  std::vector<FileEntry> sorted;
  sorted.reserve(rows.size());
  for (Index i : order) sorted.push_back(std::move(rows[i]));
  rows = std::move(sorted);
}

std::vector<FileEntry> visible_remote_entries(const std::vector<FileEntry>& remote_entries,
                                              const std::vector<FileEntry>& search_results, bool search_mode,
                                              std::string_view filter_text) {
  if (search_mode) return search_results;
  const std::string_view trimmed = text::trim_white_space(filter_text);
  if (trimmed.empty()) return remote_entries;
  std::vector<FileEntry> out;
  for (Index i : matching(LowerNames(remote_entries), remote_entries.size(), lower_case(trimmed))) {
    out.push_back(remote_entries[i]);
  }
  return out;
}

// ---- Shown rows ----

ShownRows::ShownRows(std::vector<FileEntry> rows) : listing_(std::move(rows)), order_(all_of(listing_.size())) {}

ShownRows::ShownRows(EntryList listing, std::vector<std::uint32_t> order)
    : listing_(std::move(listing)), order_(std::move(order)) {}

bool RowCache::refresh(ShownRows& rows, const EntryList& listing, std::string_view filter, SortColumn column,
                       bool ascending, bool show_hidden) {
  Inputs now{listing, std::string(text::trim_white_space(filter)), column, ascending, show_hidden};
  if (inputs_ && inputs_->same_as(now)) return false;
  rows = ShownRows(listing, shown_order(listing.entries(), now.filter, column, ascending));
  inputs_ = std::move(now);
  ++builds_;
  return true;
}

// ---- The rows of the window's panes ----

void OrvexaApp::sort_entries(std::vector<FileEntry>& rows) const {
  app::sort_entries(rows, s_.view.sort_column, s_.view.sort_ascending);
}

std::vector<FileEntry> OrvexaApp::visible_remote_entries() const {
  const Search& search = s_.search;
  return app::visible_remote_entries(s_.remote.entries, search.search_results, search.search_mode, search.filter_text);
}

void OrvexaApp::prepare_rows() {
  const ViewOptions& view = s_.view;
  const Search& search = s_.search;
  // The filter never applies to the local pane, nor to search results.
  local_rows_cache_.refresh(s_.local.rows, s_.local.entries, "", view.sort_column, view.sort_ascending,
                            view.show_hidden);
  remote_rows_cache_.refresh(s_.remote.rows, search.search_mode ? search.search_results : s_.remote.entries,
                             search.search_mode ? std::string_view() : std::string_view(search.filter_text),
                             view.sort_column, view.sort_ascending, view.show_hidden);
}

}  // namespace orvexa::app
