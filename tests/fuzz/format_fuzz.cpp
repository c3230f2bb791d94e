// Patterns from editable language files: any text fills without a crash or an over-read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/vel_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string pattern(reinterpret_cast<const char*>(data), size);
  const std::string text = "arg";
  const std::string result = VelFormat(pattern, {text, 42, "x"});
  // Every specifier writes at most its width (bounded) or an argument; nothing explodes.
  if (result.size() > pattern.size() * 1030 + 16) std::abort();
  // Without "%" the pattern comes back unchanged.
  if (pattern.find('%') == std::string::npos && result != pattern) std::abort();
  VelFormat(pattern, {});
  return 0;
}
