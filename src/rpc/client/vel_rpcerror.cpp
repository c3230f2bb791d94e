/*
 * Builds RPC error exceptions and maps server fault codes: code 712 throws EVelRpcUserError with
 * Code 12, while code 700 throws EVelRpcError with Code 700.
 */
#include "rpc/client/vel_rpcerror.h"

EVelRpcError::EVelRpcError(const std::string& message, int32_t code)
    : std::runtime_error(message), Code(code) {}

EVelRpcError::EVelRpcError(std::string_view format, std::initializer_list<TVelFormatArg> args,
                           int32_t code)
    : std::runtime_error(VelFormat(format, args)), Code(code) {}

void VelRaiseServerFault(int32_t code, const std::string& message) {
  if (code > 700) throw EVelRpcUserError(message, code - 700);
  throw EVelRpcError(message, code);
}
