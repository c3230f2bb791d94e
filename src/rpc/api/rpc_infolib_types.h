// Records and parameter blocks of the server's info library (namespace scheme: see
// rpc_itemslib_types.h).
#pragma once

#include <cstdint>
#include <string>

#include "rpc/values/vel_rpcitem.h"
#include "text/vel_datetime.h"

namespace rpc_infolib {

// The server's state; memory, disk and database sizes are in bytes.
class TRpcServerInfo : public TVelRpcItem {
 public:
  TDateTime OnlineSince;
  TDateTime ServerTime;
  std::string Version;
  int32_t Connections = 0;
  int32_t MaxConnections = 0;
  // Port numbers fit from 0 to 65535, well inside an int32.
  int32_t HttpPort = 0;
  int32_t RpcpPort = 0;
  bool KeepAlive = false;
  bool Compress = false;
  bool UseRpcps = false;
  bool UseSSL = false;
  int32_t MethodCount = 0;
  std::string Win32ClientVersion;
  std::string CPU;
  int32_t CPUUsage = 0;
  std::string OS;
  // These counts are 64-bit because byte counts pass the int32 limit of 2147483647 early: 8 GiB of
  // memory is 8589934592 bytes.
  int64_t TotalPhysicalMemory = 0;
  int64_t AvailablePhysicalMemory = 0;
  int64_t TotalVirtualMemory = 0;
  int64_t AvailableVirtualMemory = 0;
  int64_t ProcessUsedMemory = 0;
  int64_t ProcessReservedMemory = 0;
  int64_t DatabaseSize = 0;
  std::string Hostname;
  std::string IPAddress;
  int64_t DiskSize = 0;
  int64_t DiskFree = 0;
  std::string ServerTimeZone;
  int64_t BiggestDatabaseTableSize = 0;
  int32_t Edition = 0;
  int32_t GatewayPop3Port = 0;
  int32_t GatewaySmtpPort = 0;
  int32_t AccessPop3Port = 0;
  int32_t AccessSmtpPort = 0;
  int32_t UsedCuls = 0;
  int32_t MaxCuls = 0;
  std::string PublicHost;
  std::string PublicUrl;
  VEL_RPC_RECORD(TRpcServerInfo, TVelRpcItem)
};

// Parameter blocks of the calls and events.

class TRpcInfoGetServerInfo : public TVelRpcParameters {
 public:
  // GetServerInfo always overwrites this default with its advancedFields argument.
  bool AdvancedFields = false;
  TVelNested<TRpcServerInfo> Return;
  VEL_RPC_PARAMS(TRpcInfoGetServerInfo)
};

class TRpcInfoServerStatusUpdated : public TVelRpcParameters {
 public:
  // The order differs from TRpcServerInfo, which sends DiskSize before DiskFree, and the name here
  // is BiggestTableSize rather than BiggestDatabaseTableSize. Each block's table matches its own
  // declarations, so field lists must not be copied between the two.
  int64_t DiskFree = 0;
  int64_t DiskSize = 0;
  int64_t BiggestTableSize = 0;
  bool HasFailurePop3Accounts = false;
  bool HasFailureSmtpAccounts = false;
  VEL_RPC_PARAMS(TRpcInfoServerStatusUpdated)
};

}  // namespace rpc_infolib
