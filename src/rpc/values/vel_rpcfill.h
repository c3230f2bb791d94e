// Generic helpers for tests of record classes: fill every field, compare field by field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TVelRpcItem;

// Sets every field of item (but the Return of a parameter block) to a non-zero value derived from
// seed: strings and binaries with bytes 0x80 to 0xFF (and markup characters, CR LF, tab), every
// list and array with elements, every nested object created and filled. Enumerations take a value
// in 1..highest (0 only when the enumeration has a single element).
void FillForTest(TVelRpcItem& item, uint32_t seed);

// Writes item in the given form and reads the text into a new object of its class: records,
// lists and arrays in their own form; a parameter block as an outgoing call (mode 0) read back as
// an incoming one (mode 1), inside the request envelope of the form.
std::unique_ptr<TVelRpcItem> RoundTripForTest(const TVelRpcItem& item, uint8_t format);

// Empty when a and b hold the same values field by field (date-times within a millisecond);
// otherwise the path and values of the first difference. The Return field of parameter blocks is
// not compared (it travels in the other direction).
std::string FieldDifference(const TVelRpcItem& a, const TVelRpcItem& b);
