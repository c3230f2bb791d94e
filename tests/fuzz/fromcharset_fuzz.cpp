// Received text in any declared charset becomes Windows-1252 without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/vel_utils.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool IsAscii(const std::string& s) {
  for (const char c : s) {
    if (static_cast<unsigned char>(c) > 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (const char* charset : {"ISO-8859-1", "iso-8859-15", "UTF-8", "utf8", "KOI8-R", ""}) {
    for (const bool force : {false, true}) {
      const std::string result = FromCharset(input, charset, force);
      const bool utf8 = SameTextAnsi(charset, "UTF-8") || SameTextAnsi(charset, "UTF8");
      if (utf8) {
        // One byte per character at most as many as the input had; ASCII never changes.
        Check(result.size() <= input.size());
        if (IsAscii(input)) Check(result == input);
      } else {
        // The byte-wise charsets keep the length.
        Check(result.size() == input.size());
      }
      // What comes back as 1252 survives the way out and in again (the ISO sets lose bytes
      // by design, so only UTF-8 is checked).
      Check(Utf8ToCp1252(ToCharset(result, "UTF-8")) == result);
    }
  }
  const std::string cp1252 = Utf8ToCp1252(input);
  Check(cp1252.size() <= input.size());
  Check(Utf8ToCp1252(Cp1252ToUtf8(input)) == input);
  Check(Utf16ToCp1252(Cp1252ToUtf16(input)) == input);
  return 0;
}
