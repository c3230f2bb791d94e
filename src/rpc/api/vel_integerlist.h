// A sorted set of integers; the migration collects the ticket IDs to migrate in it.
#pragma once

#include <cstdint>

#include "rpc/api/vel_sortedintarray.h"

class TVelIntegerList {
 public:
  // The value's index; a present value is not added again.
  int Add(int32_t value) { return list_.Add(value); }
  // True and the value's index when present; otherwise false and the insertion position.
  bool Find(int32_t value, int& index) const { return list_.Find(value, index); }
  // The value at the index; 0 for an index outside the list.
  int32_t Items(int index) const { return list_.InRange(index) ? list_.At(index) : 0; }
  int Count() const { return list_.Count(); }
  int Capacity() const { return list_.Capacity(); }
  void Clear() { list_.Clear(); }

 private:
  static int32_t KeyOf(const int32_t& value) { return value; }
  TVelSortedIntArray<int32_t, &TVelIntegerList::KeyOf> list_;
};
