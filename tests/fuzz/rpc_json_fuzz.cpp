// The JSON response readers on arbitrary texts: the error reader and the result reader into a
// record result with nested values.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "../rpc/values_records.h"
#include "rpc/api/rpc_itemslib_types.h"
#include "rpc/values/vel_rpcjson.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    TVelRpcJsonResponse response;
    response.Parse(text);
  } catch (const std::runtime_error&) {
  }
  try {
    TTestItems_Get result(0);
    result.LoadFromString(2, text, 1);
    (void)result.Return->SaveToString(2);
  } catch (const std::runtime_error&) {
  }
  try {
    TTestItemChanged payload(1);
    payload.LoadFromString(2, text, 1);
  } catch (const std::runtime_error&) {
  }
  try {
    rpc_itemslib::TRpcItemsNew created(0);
    created.LoadFromString(2, text, 1);
  } catch (const std::runtime_error&) {
  }
  try {
    rpc_itemslib::TRpcItemsImport call(1);
    call.LoadFromString(2, text, 1);
    (void)call.Item->SaveToString(2);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
