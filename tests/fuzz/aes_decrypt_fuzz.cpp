// Stored file contents and constants come from the source database: whatever their bytes, the
// decoders either decode or raise their message.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "rpc/client/vel_aes256.h"
#include "text/vel_blowfish.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const TVelAes256 cipher("fuzz password", "fuzz salt");
  const std::string input(reinterpret_cast<const char*>(data), size);
  try {
    const std::u16string text = cipher.DecryptToText(input);
    if (text.size() * 2 > input.size()) __builtin_trap();
  } catch (const EVelAesError&) {
  }
  try {
    std::istringstream source(input);
    std::ostringstream dest;
    cipher.DecryptStream(source, dest);
    if (dest.str().size() > input.size()) __builtin_trap();
  } catch (const EVelAesError&) {
  }
  std::string plain;
  if (!BlowfishDecryptText(input, "key", plain) || plain.size() != input.size()) __builtin_trap();
  try {
    DecodeWithSystemPassword(input);
  } catch (const EVelAesError&) {
  }
  return 0;
}
