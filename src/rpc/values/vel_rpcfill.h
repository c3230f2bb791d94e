// Generic helpers for tests of record classes: fill every field, compare field by field.
#pragma once

#include <cstdint>
#include <string>

class TVelRpcItem;

// Sets every field of item to a non-zero value derived from seed: strings and binaries with bytes
// 0x80 to 0xFF (and markup characters, CR LF, tab), every list and array with elements, every
// nested object created and filled. Enumerations take a value in 1..highest (0 only when the
// enumeration has a single element).
void FillForTest(TVelRpcItem& item, uint32_t seed);

// Empty when a and b hold the same values field by field (date-times within a millisecond);
// otherwise the path and values of the first difference.
std::string FieldDifference(const TVelRpcItem& a, const TVelRpcItem& b);
