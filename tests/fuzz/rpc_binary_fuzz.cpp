// The binary reader on arbitrary bytes: into a record with nested records, lists and arrays, and
// into parameter blocks of both directions. Errors are expected; crashes, leaks and reads past
// the input are not.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "../rpc/values_records.h"
#include "rpc/api/rpc_itemslib_types.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    rpc_itemslib::TRpcDetailedItem item;
    item.LoadFromString(0, bytes, 1);
    (void)item.SaveToString(0);
  } catch (const std::runtime_error&) {
  }
  try {
    rpc_itemslib::TRpcItemsNew call(1);  // the server's side: item and flag
    call.LoadFromString(0, bytes, 1);
  } catch (const std::runtime_error&) {
  }
  try {
    rpc_itemslib::TRpcItemsLockStateChanged event(1);
    event.LoadFromString(0, bytes, 1);
  } catch (const std::runtime_error&) {
  }
  try {
    TTestRecord record;
    record.LoadFromString(0, bytes, 1);
  } catch (const std::runtime_error&) {
  }
  try {
    TTestItems_Get response(0);
    response.LoadFromString(0, bytes, 1);
  } catch (const std::runtime_error&) {
  }
  try {
    TTestItemChanged payload(1);
    payload.LoadFromString(0, bytes, 1);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
