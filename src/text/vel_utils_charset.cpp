// Windows-1252 and its conversions to UTF-8, UTF-16 and the ISO-8859 charsets of mail.
//
// The five bytes that Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to and
// from the C1 controls of the same value (U+0081 ...), as the system's code-page conversion
// does; so every byte survives a round trip through UTF-8 or UTF-16.
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <array>
#include <cstdint>

#include "text/vel_utils.h"

namespace {

// Unicode of the bytes 0x80 to 0x9F.
constexpr std::array<char16_t, 32> kHighTable = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char16_t ByteToUnicode(unsigned char c) {
  return c >= 0x80 && c < 0xA0 ? kHighTable[c - 0x80] : static_cast<char16_t>(c);
}

// The Windows-1252 byte of a code point; '?' when it has none.
char UnicodeToByte(char32_t u) {
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  for (size_t i = 0; i < kHighTable.size(); ++i) {
    if (kHighTable[i] == u) return static_cast<char>(0x80 + i);
  }
  return '?';
}

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (u >> 6)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (u >> 12)));
    out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Reads one UTF-8 sequence at pos. Well-formed means: lead bytes C2-DF with one continuation
// byte, E0 then A0-BF, E1-EF with two, F0 then 90-BF, F1-F3 with three, F4 then 80-8F; no
// truncated sequence. An ill-formed sequence gives kInvalid and advances over its maximal
// well-formed prefix (at least one byte), as the system's conversion replaces it.
char32_t NextUtf8(std::string_view s, size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int length = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++pos;
    return kInvalid;
  }
  char32_t u = b0 & (0xFF >> (length + 1));
  size_t i = 1;
  for (; i < static_cast<size_t>(length); ++i) {
    if (pos + i >= s.size()) break;
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (b < (i == 1 ? lo : 0x80) || b > (i == 1 ? hi : 0xBF)) break;
    u = (u << 6) | (b & 0x3F);
  }
  pos += i;
  return i == static_cast<size_t>(length) ? u : kInvalid;
}

// Decodes UTF-8 into UTF-16; each ill-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t pos = 0;
  while (pos < s.size()) {
    const char32_t u = NextUtf8(s, pos);
    if (u == kInvalid) {
      out.push_back(0xFFFD);
    } else if (u >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(u));
    }
  }
  return out;
}

bool IsAscii(std::string_view s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

bool IsWellFormedUtf8(std::string_view s) {
  size_t pos = 0;
  while (pos < s.size()) {
    if (NextUtf8(s, pos) == kInvalid) return false;
  }
  return true;
}

// Composes decomposed letters ("u" and a combining diaeresis) so that they find their
// Windows-1252 form. Only characters from U+0300 on that the code page lacks (combining marks
// among them) can make a difference; text without them is taken as it is.
std::u16string ComposeIfNeeded(std::u16string_view text) {
  bool mayChange = false;
  for (const char16_t c : text) {
    if (c >= 0x300 && UnicodeToByte(c) == '?') {
      mayChange = true;
      break;
    }
  }
  if (!mayChange) return std::u16string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::u16string(text);
  const icu::UnicodeString source(false, text.data(), static_cast<int32_t>(text.size()));
  const icu::UnicodeString composed = nfc->normalize(source, status);
  if (U_FAILURE(status)) return std::u16string(text);
  return std::u16string(composed.getBuffer(), static_cast<size_t>(composed.length()));
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (const char c : text)
    AppendUtf8(out, ByteToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::u16string Cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (const char c : text)
    out.push_back(ByteToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf16ToCp1252(std::u16string_view text) {
  const std::u16string composed = ComposeIfNeeded(text);
  std::string out;
  out.reserve(composed.size());
  for (size_t i = 0; i < composed.size(); ++i) {
    const char16_t c = composed[i];
    // A surrogate pair is one character and so one "?".
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < composed.size() && composed[i + 1] >= 0xDC00 &&
        composed[i + 1] <= 0xDFFF) {
      ++i;
      out.push_back('?');
      continue;
    }
    out.push_back(UnicodeToByte(c));
  }
  return out;
}

std::string Utf8ToCp1252(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  return Utf16ToCp1252(Utf8ToUtf16(text));
}

std::string FromCharset(std::string_view text, std::string_view charset, bool force) {
  if (SameTextAnsi(charset, "ISO-8859-1")) {
    std::string out(text);
    for (char& c : out) {
      const auto b = static_cast<unsigned char>(c);
      if (b >= 0x80 && b <= 0x9F) c = '?';
    }
    return out;
  }
  if (SameTextAnsi(charset, "ISO-8859-15")) {
    std::string out(text);
    for (char& c : out) {
      switch (static_cast<unsigned char>(c)) {
        case 0xA4:
          c = '\x80';
          break;
        case 0xA6:
          c = '\x8A';
          break;
        case 0xA8:
          c = '\x9A';
          break;
        case 0xB4:
          c = '\x8E';
          break;
        case 0xB8:
          c = '\x9E';
          break;
        case 0xBC:
          c = '\x8C';
          break;
        case 0xBD:
          c = '\x9C';
          break;
        case 0xBE:
          c = '\x9F';
          break;
        default:
          if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F) {
            c = '?';
          }
      }
    }
    return out;
  }
  if (SameTextAnsi(charset, "UTF-8") || SameTextAnsi(charset, "UTF8")) {
    if (!force && (IsAscii(text) || !IsWellFormedUtf8(text))) return std::string(text);
    return Utf8ToCp1252(text);
  }
  return std::string(text);
}

namespace {

// Replacements of the bytes 0x80-0x9F for the ISO charsets; "?" where there is none.
// For ISO-8859-1 and ISO-8859-15 alike, except the euro, S/s caron, OE/oe, Z/z caron and
// Y diaeresis, which ISO-8859-15 has.
constexpr std::array<unsigned char, 32> kIso1High = {
    'E', '?',  ',',  'f', '"', '.', '+', '+', '^', '%',  'S', '<', 'E',  '?', 'Z', '?',
    '?', '\'', '\'', '"', '"', '*', '-', '-', '"', 0xAF, 's', '>', 0xE6, '?', 'z', 'Y',
};

char ToIso15(unsigned char c) {
  switch (c) {
    case 0x80:
      return '\xA4';
    case 0x8A:
      return '\xA6';
    case 0x8C:
      return '\xBC';
    case 0x8E:
      return '\xB4';
    case 0x9A:
      return '\xA8';
    case 0x9C:
      return '\xBD';
    case 0x9E:
      return '\xB8';
    case 0x9F:
      return '\xBE';
    case 0xA4:
      return 'o';
    case 0xA6:
      return '|';
    case 0xA8:
      return '"';
    case 0xB4:
      return '\'';
    case 0xB8:
      return ',';
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return '?';
    default:
      return c >= 0x80 && c <= 0x9F ? static_cast<char>(kIso1High[c - 0x80]) : static_cast<char>(c);
  }
}

}  // namespace

std::string ToCharset(std::string_view text, std::string_view charset) {
  if (SameTextAnsi(charset, "UTF-8") || SameTextAnsi(charset, "UTF8")) return Cp1252ToUtf8(text);
  const bool iso1 = SameTextAnsi(charset, "ISO-8859-1");
  const bool iso15 = !iso1 && SameTextAnsi(charset, "ISO-8859-15");
  if (!iso1 && !iso15) return std::string(text);
  std::string out(text);
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(c);
    if (iso15) {
      c = ToIso15(b);
    } else if (b >= 0x80 && b <= 0x9F) {
      c = static_cast<char>(kIso1High[b - 0x80]);
    }
  }
  return out;
}
