/*
 * Turns integer texts into range-checked values and picks the floating value that the text forms
 * write for a Float or DateTime field. The three integer readers share one parser and differ only
 * in the bounds they pass. A text that fails raises the error quoting the text as it was given,
 * before trimming.
 */
#include "rpc/values/vel_rpcnumber.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "rpc/values/vel_rpcitem.h"

namespace {

int64_t ParseInt(std::string_view text, int64_t low, int64_t high) {
  std::string_view t = text;
  // Strips every byte at or below a space, including control characters, from both ends, so "
  // 42\n" parses as 42.
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ')
    t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ')
    t.remove_suffix(1);
  // std::from_chars takes a leading '-' but not '+', so one plus sign is dropped here: "+7" gives
  // 7, while "+-7" still fails.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Fails on empty text, trailing characters ("12abc" stops at 'a'), int64 overflow or a value
  // outside [low, high].
  if (t.empty() || error != std::errc() || end != t.data() + t.size() || value < low ||
      value > high) {
    VelRpcFail(VelRpcMessage("%.*s is not a valid integer value", static_cast<int>(text.size()),
                             text.data()));
  }
  return value;
}

}  // namespace

int32_t VelTextToInt32(std::string_view text) {
  return static_cast<int32_t>(
      ParseInt(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t VelTextToInt64(std::string_view text) {
  return ParseInt(text, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
}

int64_t VelTextToInt32Or32Bits(std::string_view text) {
  // The bounds are -2147483648 to 4294967295, so an all-bits set mask written as 4294967295 is
  // accepted.
  return ParseInt(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<uint32_t>::max());
}

double VelTextFormFloat(const TVelRpcField& field, const TVelRpcItem& item) {
  const double value = field.GetFloat(item);
  const bool writable = field.Kind == TVelFieldKind::DateTime ? IsValidDateTime(TDateTime(value))
                                                              : std::isfinite(value);
  return writable ? value : 0.0;
}
