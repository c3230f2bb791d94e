// The XML-RPC response readers on arbitrary documents: the fault reader and the result reader
// into a record result with nested values.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "../rpc/values_records.h"
#include "rpc/api/rpc_itemslib_types.h"
#include "rpc/values/vel_rpcxml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  try {
    TVelRpcXmlResponse response;
    // Only whether Parse raises or returns matters; its result is dropped.
    response.Parse(document);
  } catch (const std::runtime_error&) {
  }
  try {
    TTestItems_Get result(0);
    // Format 1 is the XML-RPC form; a result that loads is written back, so the nested values it
    // built are walked again.
    result.LoadFromString(1, document, 1);
    (void)result.Return->SaveToString(1);
  } catch (const std::runtime_error&) {
  }
  try {
    // Parameter blocks of both directions are read: 1 here for a call's arguments, 0 below for a
    // result.
    TTestMixed_Put call(1);
    call.LoadFromString(1, document, 1);
  } catch (const std::runtime_error&) {
  }
  try {
    rpc_itemslib::TRpcItemsNew created(0);
    created.LoadFromString(1, document, 1);
  } catch (const std::runtime_error&) {
  }
  try {
    rpc_itemslib::TRpcItemsImport call(1);
    call.LoadFromString(1, document, 1);
    (void)call.Item->SaveToString(1);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
