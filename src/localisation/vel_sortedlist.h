// A list of named entries kept sorted by name, case-insensitively in the program's code page,
// that remembers its last hit: progress texts and INI reads ask for the same name many times in
// a row, and a repeated lookup then needs no search.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/vel_utils.h"

template <typename Item, std::string Item::*NameField>
class TVelSortedList {
 public:
  size_t Count() const { return items_.size(); }
  const Item& operator[](size_t index) const { return items_[index]; }
  Item& operator[](size_t index) { return items_[index]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // True and the entry's index when the name is present; otherwise false and the index of the
  // first greater name, where an insertion keeps the order.
  bool Find(std::string_view name, size_t& index) {
    if (hasLastHit_ && lastIndex_ < items_.size() && SameTextAnsi(name, lastName_)) {
      index = lastIndex_;
      return true;
    }
    size_t low = 0;
    size_t high = items_.size();
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (CompareTextAnsi(items_[mid].*NameField, name) < 0) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    index = low;
    if (low < items_.size() && CompareTextAnsi(items_[low].*NameField, name) == 0) {
      lastName_.assign(name);
      lastIndex_ = low;
      hasLastHit_ = true;
      return true;
    }
    return false;
  }

  // The entry of that name, or none.
  Item* FindItem(std::string_view name) {
    size_t index = 0;
    return Find(name, index) ? &items_[index] : nullptr;
  }

  // Inserts at an index that Find reported for a missing name.
  Item& Insert(size_t index, Item item) {
    hasLastHit_ = false;
    return *items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
  }

  void Delete(size_t index) {
    hasLastHit_ = false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  }

  void Clear() {
    hasLastHit_ = false;
    items_.clear();
    items_.shrink_to_fit();
  }

  // True when some name begins with prefix (or equals it). Names that share a prefix sit together
  // in this order, so the first name not below the prefix decides.
  bool HasPrefix(std::string_view prefix) {
    size_t index = 0;
    if (Find(prefix, index)) return true;
    if (index >= items_.size()) return false;
    const std::string& name = items_[index].*NameField;
    return name.size() >= prefix.size() &&
           SameTextAnsi(std::string_view(name).substr(0, prefix.size()), prefix);
  }

 private:
  std::vector<Item> items_;
  std::string lastName_;
  size_t lastIndex_ = 0;
  bool hasLastHit_ = false;
};
