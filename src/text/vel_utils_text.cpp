// Text helpers on Windows-1252 strings.
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

// Upper case of the Windows-1252 letters: a-z, the accented letters 0xE0-0xFE (not the
// division sign 0xF7), s/z caron, oe and y diaeresis. The sharp s and micro sign have no
// single-byte upper case and stay.
constexpr std::array<unsigned char, 256> MakeUpperTable() {
  // Starts as identity, so every byte without a case mapping, digits and controls among them, maps
  // to itself.
  std::array<unsigned char, 256> table{};
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<unsigned char>(i);
  for (int c = 'a'; c <= 'z'; ++c)
    table[c] = static_cast<unsigned char>(c - 0x20);
  for (int c = 0xE0; c <= 0xFE; ++c) {
    // Subtracting 0x20 maps 0xE0-0xFE onto 0xC0-0xDE, e.g. 0xE9 to 0xC9; 0xDF lies below the range
    // and stays.
    if (c != 0xF7) table[c] = static_cast<unsigned char>(c - 0x20);
  }
  // These four lower-case letters have upper cases in 0x80-0x9F, not 0x20 below them.
  table[0x9A] = 0x8A;
  table[0x9C] = 0x8C;
  table[0x9E] = 0x8E;
  table[0xFF] = 0x9F;
  return table;
}
constexpr auto kUpper = MakeUpperTable();

unsigned char Upper(char c) {
  return kUpper[static_cast<unsigned char>(c)];
}

bool IsBlank(char c) {
  // Every control character and the space count as blank; bytes from 0x80 on, the no-break space
  // 0xA0 among them, do not.
  return static_cast<unsigned char>(c) <= 32;
}

// The case-insensitive path indexes without checks, so callers must keep pos + sub.size() within
// text; both callers test this before calling.
bool SameAt(std::string_view text, size_t pos, std::string_view sub, bool ignoreCase) {
  if (!ignoreCase) return text.compare(pos, sub.size(), sub) == 0;
  for (size_t i = 0; i < sub.size(); ++i) {
    if (Upper(text[pos + i]) != Upper(sub[i])) return false;
  }
  return true;
}

}  // namespace

std::string Trim(std::string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin]))
    ++begin;
  while (end > begin && IsBlank(text[end - 1]))
    --end;
  return std::string(text.substr(begin, end - begin));
}

int CompareTextAnsi(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compares upper-case byte values, so the order follows the code page, not the alphabet: 0xC9
    // sorts after 'Z'.
    const int d = Upper(a[i]) - Upper(b[i]);
    if (d != 0) return d < 0 ? -1 : 1;
  }
  // On a common prefix the shorter text comes first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameTextAnsi(std::string_view a, std::string_view b) {
  // The size test saves the loop when lengths differ.
  return a.size() == b.size() && CompareTextAnsi(a, b) == 0;
}

bool SameTextAscii(std::string_view a, std::string_view b) {
  // Only A-Z are folded, so accented letters must match exactly.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

std::string UpperCaseAnsi(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(Upper(c));
  return out;
}

void SplitString(std::string_view text, std::string_view delimiter, std::vector<std::string>& list,
                 bool keepEmpty, bool trimParts) {
  // Trimming comes before the emptiness test, so with trimParts a part of blanks only is dropped
  // unless keepEmpty.
  auto add = [&](std::string_view part) {
    std::string value = trimParts ? Trim(part) : std::string(part);
    if (keepEmpty || !value.empty()) list.push_back(std::move(value));
  };
  // An empty delimiter gives the whole text as one part.
  if (delimiter.empty()) {
    add(text);
    return;
  }
  size_t start = 0;
  for (size_t found; (found = text.find(delimiter, start)) != std::string_view::npos;) {
    add(text.substr(start, found - start));
    // The search resumes after the delimiter, so matches never overlap: "aaa" split by "aa" gives
    // "" and "a".
    start = found + delimiter.size();
  }
  add(text.substr(start));
}

std::string PadLeft(std::string_view text, char c, size_t width) {
  std::string out;
  // Text at or over width comes back unchanged, never cut.
  if (text.size() < width) out.assign(width - text.size(), c);
  out.append(text);
  return out;
}

// Positions are 1-based and 0 means not found; a positive from is the last 1-based start allowed.
// Example: "ab" in "abXab" gives 4, with from 3 it gives 1.
int LastPosText(std::string_view subText, std::string_view text, int from) {
  if (subText.empty() || subText.size() > text.size()) return 0;
  size_t last = text.size() - subText.size();  // 0-based start of the last possible match
  if (from > 0 && static_cast<size_t>(from - 1) < last) last = static_cast<size_t>(from - 1);
  // Counts from last down to 0 inclusive; testing before the decrement keeps the unsigned pos from
  // wrapping below 0.
  for (size_t pos = last + 1; pos-- > 0;) {
    if (SameAt(text, pos, subText, true)) return static_cast<int>(pos + 1);
  }
  return 0;
}

std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                        unsigned flags) {
  if (oldText.empty()) return std::string(text);
  const bool ignoreCase = (flags & rfIgnoreCase) != 0;
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // Stops when too few characters remain for a match; the rest is appended after the loop, also
  // when a single replacement breaks out early.
  while (pos + oldText.size() <= text.size()) {
    if (SameAt(text, pos, oldText, ignoreCase)) {
      out.append(newText);
      // The replaced text is skipped and the new text never searched, so replacing "a" with "aa"
      // ends.
      pos += oldText.size();
      if ((flags & rfReplaceAll) == 0) break;
    } else {
      out.push_back(text[pos++]);
    }
  }
  out.append(text.substr(pos));
  return out;
}

std::string DateTimeToText(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  // A zero value or year 0 gives this fixed all-zero form instead of a formatted date.
  if (value.Value == 0.0 || p.Year == 0) return "0000-00-00 00:00:00";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day,
                p.Hour, p.Minute, p.Second);
  return buffer;
}

std::string FloatToText(char decimalChar, double value) {
  // NaN prints as "0.0", like zero; -0.0 also compares equal to 0.0.
  if (std::isnan(value) || value == 0.0) return "0.0";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // Fixed notation with 15 decimals, independent of the C locale.
  char buffer[400];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 15);
  std::string text(buffer, result.ptr);
  const size_t point = text.find('.');
  if (point != std::string::npos) {
    size_t end = text.size();
    // Trailing zeros go, but one decimal always stays: 2.5 gives "2.5", 3 gives "3.0".
    while (end > point + 2 && text[end - 1] == '0')
      --end;
    text.resize(end);
    // Only the point is swapped, with no grouping: 1234.5 with ',' gives "1234,5".
    if (decimalChar != '.') text[point] = decimalChar;
  }
  return text;
}

double TextToFloat(std::string_view text, char decimalChar) {
  std::string modified(text);
  if (decimalChar != '.') {
    // Only the first decimalChar is replaced, so "1,2,3" becomes "1.2,3" and fails.
    const size_t pos = modified.find(decimalChar);
    if (pos != std::string::npos) modified[pos] = '.';
  }
  // As the runtime: blanks around the number and a leading "+" are allowed; digits, an
  // optional point and an optional exponent; no "inf", "nan" or hexadecimal forms.
  const std::string trimmed = Trim(modified);
  std::string_view number = trimmed;
  bool negative = false;
  if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
    negative = number[0] == '-';
    number.remove_prefix(1);
  }
  double value = 0.0;
  // The first character must be a digit, or a point followed by a digit; this keeps out "inf",
  // "nan", an empty text and a lone sign.
  const bool startsWell =
      !number.empty() &&
      ((number[0] >= '0' && number[0] <= '9') ||
       (number[0] == '.' && number.size() > 1 && number[1] >= '0' && number[1] <= '9'));
  const auto result = startsWell
                          ? std::from_chars(number.data(), number.data() + number.size(), value)
                          : std::from_chars_result{number.data(), std::errc::invalid_argument};
  // The whole text must parse, so "1.5x" fails where ptr stops short; the message quotes the text
  // after the decimal swap.
  if (result.ec != std::errc() || result.ptr != number.data() + number.size()) {
    throw EConvertError(VelFormat("%s is not a valid floating point value", {modified}));
  }
  // The sign is stripped before parsing because from_chars takes no leading '+'; a second sign, as
  // in "--1", then fails at startsWell.
  return negative ? -value : value;
}

std::string SanitizeFileName(std::string_view name, bool slashesToDash, bool keepLastDotOnly) {
  // lastDot is the last dot of the input, so with keepLastDotOnly only the extension's dot stays.
  const size_t lastDot = name.rfind('.');
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    switch (c) {
      case '\t':
      case '\n':
      case '\r':
      case '"':
      case '*':
      case ':':
      case '<':
      case '>':
      case '?':
      case '|':
      case '\x80':
        break;
      case '/':
      case '\\':
        // Dropped unless turned into "-": a name must never reach into another folder.
        if (slashesToDash) out.push_back('-');
        break;
      case '!':
      case ';':
        if (!keepLastDotOnly) out.push_back(c);
        break;
      case '.':
        if (!keepLastDotOnly || i == lastDot) out.push_back(c);
        break;
      default:
        out.push_back(c);
    }
  }
  constexpr size_t kMaxLength = 255;
  if (out.size() > kMaxLength) {
    const size_t dot = out.rfind('.');
    // extLength includes the dot: "x.txt" gives 4.
    const size_t extLength = dot == std::string::npos ? 0 : out.size() - dot;
    if (extLength == 0 || extLength >= kMaxLength) {
      out.resize(kMaxLength);
    } else {
      // Keeps the extension and cuts the stem so the result is exactly 255 bytes; an extension of
      // 255 bytes or more is cut like plain text instead.
      out = out.substr(0, kMaxLength - extLength) + out.substr(dot);
    }
  }
  return out;
}
