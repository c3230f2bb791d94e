// Feeds arbitrary response lines to the RPCP header decoder. A decoded header must survive a
// round trip through Encode unchanged, and escaping must always be undone exactly.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "rpc/client/vel_rpcpheader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  TVelRpcpHeader header;
  if (header.Decode(input)) {
    std::string line;
    if (!header.Encode(line)) std::abort();
    if (line.find('\n') != std::string::npos) std::abort();
    TVelRpcpHeader again;
    if (!again.Decode(line) || !(again == header)) std::abort();
  } else if (!(header == TVelRpcpHeader())) {
    std::abort();
  }

  if (RpcpUnescape(RpcpEscape(input)) != input) std::abort();
  return 0;
}
