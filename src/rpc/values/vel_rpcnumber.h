// Integer texts of the XML-RPC and JSON forms (floating point texts are FloatToText and
// TextToFloat of text/vel_utils.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TVelRpcItem;
struct TVelRpcField;

// Decimal integers with an optional sign; surrounding blanks are allowed. Anything else raises
// the general error "%s is not a valid integer value".
int32_t VelTextToInt32(std::string_view text);
int64_t VelTextToInt64(std::string_view text);
// Like VelTextToInt64, but limited to the range that a 32-bit field can hold as a signed or an
// unsigned value (sets are unsigned bit masks).
int64_t VelTextToInt32Or32Bits(std::string_view text);

// The value of a Float or DateTime field as the XML-RPC and JSON forms write it: a number that
// is not finite, or a date-time that IsValidDateTime refuses, is written as 0. Neither form has
// a text for it that a reader would take (the JSON one would not even parse).
double VelTextFormFloat(const TVelRpcField& field, const TVelRpcItem& item);
