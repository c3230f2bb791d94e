// The storage shared by the migration's integer lists: entries kept sorted by a 32-bit key in
// one array that grows in steps (a quarter of itself above 64, 16 from 9 to 64, else 4).
#pragma once

#include <cstdint>
#include <vector>

template <typename Entry, int32_t (*KeyOf)(const Entry&)>
class TVelSortedIntArray {
 public:
  int Count() const { return static_cast<int>(entries_.size()); }
  int Capacity() const { return capacity_; }
  const Entry& At(int index) const { return entries_[static_cast<size_t>(index)]; }
  bool InRange(int index) const { return index >= 0 && index < Count(); }

  // True and the key's index when present; otherwise false and the insertion position.
  bool Find(int32_t key, int& index) const {
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    while (low <= high) {
      const int mid = low + (high - low) / 2;
      const int32_t midKey = KeyOf(entries_[static_cast<size_t>(mid)]);
      if (midKey < key) {
        low = mid + 1;
      } else {
        high = mid - 1;
        if (midKey == key) {
          low = mid;
          found = true;
        }
      }
    }
    index = low;
    return found;
  }

  // The index of the entry's key; an entry whose key is present is not stored.
  int Add(const Entry& entry) {
    int index = 0;
    if (Find(KeyOf(entry), index)) return index;
    if (Count() == capacity_) Grow();
    entries_.insert(entries_.begin() + index, entry);
    return index;
  }

  void Clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    capacity_ = 0;
  }

 private:
  void Grow() {
    const int delta = capacity_ > 64 ? capacity_ / 4 : capacity_ > 8 ? 16 : 4;
    capacity_ += delta;
    entries_.reserve(static_cast<size_t>(capacity_));
  }

  std::vector<Entry> entries_;
  int capacity_ = 0;
};
