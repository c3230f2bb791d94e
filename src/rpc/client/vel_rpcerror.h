// Errors of remote calls: server faults and the faults meant for the user.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/vel_format.h"

class EVelRpcError : public std::runtime_error {
 public:
  EVelRpcError(const std::string& message, int32_t code);
  EVelRpcError(std::string_view format, std::initializer_list<TVelFormatArg> args, int32_t code);

  int32_t Code;
};

// A fault the server means for the user; its code is the server's code minus 700.
class EVelRpcUserError : public EVelRpcError {
 public:
  using EVelRpcError::EVelRpcError;
};

// Turns a server fault into its exception: codes up to 700 stay EVelRpcError with their code,
// higher codes become EVelRpcUserError with the code minus 700.
[[noreturn]] void VelRaiseServerFault(int32_t code, const std::string& message);
