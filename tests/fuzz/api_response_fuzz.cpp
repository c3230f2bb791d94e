// Feeds arbitrary bytes to the readers the wrappers use on server responses: the first byte picks
// the form (binary, XML-RPC, JSON) and the target (a detailed item, or the parameter block of a
// call whose result is a record). Errors are fine; a crash, a leak or a read past the input is
// not. What the binary reader accepted must survive writing and reading again, and the text forms
// must write it in a form that their readers take (a NaN date once made the JSON text unreadable).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "rpc/api/rpc_itemslib_types.h"
#include "rpc/api/rpc_userslib_types.h"
#include "rpc/values/vel_rpcfill.h"

namespace {

std::unique_ptr<TVelRpcItem> Target(uint8_t selector) {
  if (selector & 0x04) return std::make_unique<rpc_userslib::TRpcUsersGet>(uint8_t{0});
  return std::make_unique<rpc_itemslib::TRpcDetailedItem>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const uint8_t format = selector % 3;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::unique_ptr<TVelRpcItem> target = Target(selector);
  try {
    target->LoadFromString(format, input, 1);
  } catch (const std::exception&) {
    return 0;
  }
  if (format == 0 && target->ClassType().Shape == TVelRpcShape::Record) {
    const std::string written = target->SaveToString(0);
    const std::unique_ptr<TVelRpcItem> again = Target(selector);
    if (again->LoadFromString(0, written, 1) != static_cast<int>(written.size())) std::abort();
    if (const std::string difference = FieldDifference(*target, *again); !difference.empty()) {
      std::fprintf(stderr, "binary round trip: %s\n", difference.c_str());
      std::abort();
    }
    try {
      target->SaveToString(1);
      RoundTripForTest(*target, 2);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "text forms: %s\n", e.what());
      std::abort();
    }
  }
  return 0;
}
