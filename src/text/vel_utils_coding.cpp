// Base64 and the URL form encoding.
#include <array>

#include "text/vel_utils.h"

namespace {

// Index i gives the character for the 6-bit value i; Base64Encode reads it directly, and
// MakeBase64Values inverts it for decoding.
constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Base64Encode writes "\r\n" after every 76 characters, i.e. 19 groups, and only before a further
// group, so the output never ends in a line break.
constexpr size_t kBase64LineLength = 76;

// Every byte maps to -1 except the 64 alphabet characters, which map to their index, so 'A' gives
// 0 and '/' gives 63; Base64Decode skips every byte marked -1.
constexpr std::array<signed char, 256> MakeBase64Values() {
  std::array<signed char, 256> values{};
  for (auto& v : values)
    v = -1;
  for (int i = 0; i < 64; ++i)
    values[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
  return values;
}
constexpr auto kBase64Values = MakeBase64Values();

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Value of one hexadecimal digit of either case; -1 for any other character, which UrlDecode
// treats as an invalid digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string Base64Encode(std::string_view data, bool lineBreaks) {
  std::string out;
  // Four characters per started group of three bytes: 5 bytes give (5 + 2) / 3 * 4 = 8 characters.
  const size_t encodedLength = (data.size() + 2) / 3 * 4;
  out.reserve(encodedLength + (lineBreaks ? encodedLength / kBase64LineLength * 2 : 0));
  size_t lineUsed = 0;
  for (size_t i = 0; i < data.size(); i += 3) {
    if (lineBreaks && lineUsed == kBase64LineLength) {
      out += "\r\n";
      lineUsed = 0;
    }
    // Bytes in this group: 3, except in the last group, which may have only 1 or 2.
    const size_t n = data.size() - i < 3 ? data.size() - i : 3;
    uint32_t group = static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << 16;
    if (n > 1) group |= static_cast<uint32_t>(static_cast<unsigned char>(data[i + 1])) << 8;
    if (n > 2) group |= static_cast<unsigned char>(data[i + 2]);
    out.push_back(kBase64Alphabet[(group >> 18) & 0x3F]);
    out.push_back(kBase64Alphabet[(group >> 12) & 0x3F]);
    // A missing byte turns its character into '='; for example "M" (0x4D) gives the group
    // 0x4D0000, the characters 'T' and 'Q', then "==".
    out.push_back(n > 1 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=');
    out.push_back(n > 2 ? kBase64Alphabet[group & 0x3F] : '=');
    lineUsed += 4;
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    // Characters outside the alphabet, '=' and line breaks among them, are skipped, so padding and
    // wrapped lines need no special handling.
    const int v = kBase64Values[static_cast<unsigned char>(c)];
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    // Four 6-bit values fill 24 bits, written as three bytes from high to low.
    if (++count == 4) {
      out.push_back(static_cast<char>(bits >> 16));
      out.push_back(static_cast<char>(bits >> 8));
      out.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // An incomplete group yields its whole bytes: 2 characters give 1 byte, 3 give 2.
  if (count == 2) {
    // Two characters hold 12 bits; the top 8 are the byte, and the shift drops the 4 padding bits.
    out.push_back(static_cast<char>(bits >> 4));
  } else if (count == 3) {
    // Three characters hold 18 bits: shifting by 10 gives the first byte and by 2 the second; each
    // cast keeps only the low 8 bits.
    out.push_back(static_cast<char>(bits >> 10));
    out.push_back(static_cast<char>(bits >> 2));
  }
  return out;
}

std::string UrlEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const char c : text) {
    // Only letters, digits, '-', '_' and '.' stay; the space becomes '+', and every other byte,
    // '+' and '%' included, becomes '%' with two upper-case hex digits.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.') {
      out.push_back(c);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      const auto b = static_cast<unsigned char>(c);
      out.push_back('%');
      out.push_back(kHexDigits[b >> 4]);
      out.push_back(kHexDigits[b & 0x0F]);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%') {
      // Up to two following characters form the byte; any invalid digit makes it 0.
      const std::string_view pair = text.substr(i + 1, 2);
      // A '%' at the very end has no digits and gives -1, thus a 0 byte; a single digit at the
      // end, as in "%A", gives its own value, 10.
      int value = pair.empty() ? -1 : 0;
      for (const char d : pair) {
        const int digit = HexValue(d);
        value = value < 0 || digit < 0 ? -1 : value * 16 + digit;
      }
      out.push_back(static_cast<char>(value < 0 ? 0 : value));
      // Skips the digits consumed even when invalid, so "%zz" yields one 0 byte and nothing more.
      i += pair.size();
    } else {
      out.push_back(c);
    }
  }
  return out;
}
