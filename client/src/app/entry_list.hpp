#pragma once
// A listing as the state holds it: a list of entries that is never changed in place, shared
// with the rows made from it. Every change installs a whole new list, so rows drawn later in a
// frame still read the list they were sorted from, and a changed list is known by its identity.

#include "protocol/records.hpp"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace orvexa::app {

class EntryList {
 public:
  using value_type = protocol::FileEntry;
  using size_type = std::size_t;
  using const_iterator = std::vector<protocol::FileEntry>::const_iterator;
  using iterator = const_iterator;

  EntryList() = default;
  EntryList(std::vector<protocol::FileEntry> entries)
      : data_(entries.empty() ? nullptr : std::make_shared<const std::vector<protocol::FileEntry>>(std::move(entries))) {}

  EntryList& operator=(std::vector<protocol::FileEntry> entries) { return *this = EntryList(std::move(entries)); }

  const std::vector<protocol::FileEntry>& entries() const { return data_ ? *data_ : empty_list(); }
  operator const std::vector<protocol::FileEntry>&() const { return entries(); }

  std::size_t size() const { return entries().size(); }
  bool empty() const { return entries().empty(); }
  const protocol::FileEntry& operator[](std::size_t i) const { return entries()[i]; }
  const_iterator begin() const { return entries().begin(); }
  const_iterator end() const { return entries().end(); }
  void clear() { data_.reset(); }

  // The same for two handles of one version of the list; a list installed later never
  // shares it while a handle of the older one lives.
  const void* identity() const { return data_.get(); }

  friend bool operator==(const EntryList& a, const EntryList& b) { return a.entries() == b.entries(); }
  friend bool operator==(const EntryList& a, const std::vector<protocol::FileEntry>& b) { return a.entries() == b; }

 private:
  static const std::vector<protocol::FileEntry>& empty_list() {
    static const std::vector<protocol::FileEntry> none;
    return none;
  }

  std::shared_ptr<const std::vector<protocol::FileEntry>> data_;
};

}  // namespace orvexa::app
