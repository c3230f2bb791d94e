// A list of named entries kept sorted by name, case-insensitively in the program's code page,
// that remembers its last hit: progress texts and INI reads ask for the same name many times in
// a row, and a repeated lookup then needs no search.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/vel_utils.h"

// The upper-case form of every byte, as UpperCaseAnsi gives it. Comparing folded names byte by
// byte orders them exactly as CompareTextAnsi does, so the list keeps every name folded once and
// a lookup folds only the sought name.
inline const std::array<char, 256>& VelFoldTable() {
  static const std::array<char, 256> table = [] {
    std::string all(256, '\0');
    for (size_t i = 0; i < all.size(); ++i)
      all[i] = static_cast<char>(i);
    const std::string upper = UpperCaseAnsi(all);
    std::array<char, 256> result{};
    for (size_t i = 0; i < result.size(); ++i)
      result[i] = upper[i];
    return result;
  }();
  return table;
}

inline void VelFoldInto(std::string_view text, std::string& folded) {
  const std::array<char, 256>& table = VelFoldTable();
  folded.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    folded[i] = table[static_cast<unsigned char>(text[i])];
}

template <typename Item, std::string Item::*NameField>
class TVelSortedList {
 public:
  size_t Count() const { return items_.size(); }
  const Item& operator[](size_t index) const { return items_[index]; }
  // The name of an entry must not be changed through this; it decides the entry's place.
  Item& operator[](size_t index) { return items_[index]; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

  // True and the entry's index when the name is present; otherwise false and the index of the
  // first greater name, where an insertion keeps the order.
  bool Find(std::string_view name, size_t& index) {
    VelFoldInto(name, probe_);
    if (hasLastHit_ && lastIndex_ < items_.size() && probe_ == lastFolded_) {
      index = lastIndex_;
      return true;
    }
    index = LowerBound(probe_);
    if (index < items_.size() && folded_[index] == probe_) {
      lastFolded_ = probe_;
      lastIndex_ = index;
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
    std::string folded;
    VelFoldInto(item.*NameField, folded);
    const auto offset = static_cast<std::ptrdiff_t>(index);
    folded_.insert(folded_.begin() + offset, std::move(folded));
    return *items_.insert(items_.begin() + offset, std::move(item));
  }

  void Delete(size_t index) {
    hasLastHit_ = false;
    const auto offset = static_cast<std::ptrdiff_t>(index);
    folded_.erase(folded_.begin() + offset);
    items_.erase(items_.begin() + offset);
  }

  void Clear() {
    hasLastHit_ = false;
    items_.clear();
    items_.shrink_to_fit();
    folded_.clear();
    folded_.shrink_to_fit();
  }

  // True when some name begins with prefix (or equals it). Names that share a prefix sit together
  // in this order, so the first name not below the prefix decides.
  bool HasPrefix(std::string_view prefix) {
    VelFoldInto(prefix, probe_);
    const size_t index = LowerBound(probe_);
    return index < items_.size() && std::string_view(folded_[index]).starts_with(probe_);
  }

 private:
  size_t LowerBound(std::string_view folded) const {
    size_t low = 0;
    size_t high = folded_.size();
    while (low < high) {
      const size_t mid = low + (high - low) / 2;
      if (std::string_view(folded_[mid]) < folded) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    return low;
  }

  std::vector<Item> items_;
  std::vector<std::string> folded_;  // the names, upper-cased, in the same order
  std::string probe_;                // the sought name, folded; reused to spare allocations
  std::string lastFolded_;
  size_t lastIndex_ = 0;
  bool hasLastHit_ = false;
};
