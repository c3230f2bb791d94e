// A sorted map from a source key to the ID the server returned for it; the first value of a key
// is kept.
#pragma once

#include <cstdint>

#include "rpc/api/vel_sortedintarray.h"

class TVelIDIntegerList {
 public:
  // The key's index; a present key keeps its value.
  int Add(int32_t key, int32_t value) { return list_.Add(Pair{key, value}); }
  // True and the key's index when present; otherwise false and the insertion position.
  bool Find(int32_t key, int& index) const { return list_.Find(key, index); }
  // The value or key at the index; 0 for an index outside the list.
  int32_t Values(int index) const { return list_.InRange(index) ? list_.At(index).Value : 0; }
  int32_t Keys(int index) const { return list_.InRange(index) ? list_.At(index).Key : 0; }
  int Count() const { return list_.Count(); }
  int Capacity() const { return list_.Capacity(); }
  void Clear() { list_.Clear(); }

 private:
  struct Pair {
    int32_t Key;
    int32_t Value;
  };
  static int32_t KeyOf(const Pair& pair) { return pair.Key; }
  TVelSortedIntArray<Pair, &TVelIDIntegerList::KeyOf> list_;
};
