// Base64 and URL decoding of untrusted text: no crash, and the round trips that must hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/vel_utils.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Decoding any text: at most three bytes per four characters; what it gives re-encodes
  // and decodes to the same bytes.
  const std::string decoded = Base64Decode(input);
  Check(decoded.size() <= input.size() * 3 / 4);
  Check(Base64Decode(Base64Encode(decoded, false)) == decoded);

  // Encoding any bytes and decoding again gives them back, with and without line breaks.
  const std::string lines = Base64Encode(input, true);
  Check(Base64Decode(lines) == input);
  Check(Base64Decode(Base64Encode(input, false)) == input);
  for (size_t pos = 0; pos < lines.size(); pos += 78) {
    const size_t end = lines.find("\r\n", pos);
    Check((end == std::string::npos ? lines.size() : end) - pos <= 76);
    if (end == std::string::npos) break;
  }

  const std::string urlDecoded = UrlDecode(input);
  Check(urlDecoded.size() <= input.size());
  Check(UrlDecode(UrlEncode(input)) == input);
  const std::string urlEncoded = UrlEncode(input);
  for (const char c : urlEncoded) {
    Check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_' || c == '.' || c == '+' || c == '%');
  }
  return 0;
}
