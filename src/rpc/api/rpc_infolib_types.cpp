#include "rpc/api/rpc_infolib_types.h"

namespace rpc_infolib {

// One line per field in wire order, so that a table reads like the server's.
// clang-format off
VEL_RPC_FIELDS(TRpcServerInfo,
  VEL_FIELD(OnlineSince),
  VEL_FIELD(ServerTime),
  VEL_FIELD(Version),
  VEL_FIELD(Connections),
  VEL_FIELD(MaxConnections),
  VEL_FIELD(HttpPort),
  VEL_FIELD(RpcpPort),
  VEL_FIELD(KeepAlive),
  VEL_FIELD(Compress),
  VEL_FIELD(UseRpcps),
  VEL_FIELD(UseSSL),
  VEL_FIELD(MethodCount),
  VEL_FIELD(Win32ClientVersion),
  VEL_FIELD(CPU),
  VEL_FIELD(CPUUsage),
  VEL_FIELD(OS),
  VEL_FIELD(TotalPhysicalMemory),
  VEL_FIELD(AvailablePhysicalMemory),
  VEL_FIELD(TotalVirtualMemory),
  VEL_FIELD(AvailableVirtualMemory),
  VEL_FIELD(ProcessUsedMemory),
  VEL_FIELD(ProcessReservedMemory),
  VEL_FIELD(DatabaseSize),
  VEL_FIELD(Hostname),
  VEL_FIELD(IPAddress),
  VEL_FIELD(DiskSize),
  VEL_FIELD(DiskFree),
  VEL_FIELD(ServerTimeZone),
  VEL_FIELD(BiggestDatabaseTableSize),
  VEL_FIELD(Edition),
  VEL_FIELD(GatewayPop3Port),
  VEL_FIELD(GatewaySmtpPort),
  VEL_FIELD(AccessPop3Port),
  VEL_FIELD(AccessSmtpPort),
  VEL_FIELD(UsedCuls),
  VEL_FIELD(MaxCuls),
  VEL_FIELD(PublicHost),
  VEL_FIELD(PublicUrl))

VEL_RPC_FIELDS(TRpcInfoGetServerInfo,
  VEL_FIELD(AdvancedFields),
  VEL_FIELD(Return))

VEL_RPC_FIELDS(TRpcInfoServerStatusUpdated,
  VEL_FIELD(DiskFree),
  VEL_FIELD(DiskSize),
  VEL_FIELD(BiggestTableSize),
  VEL_FIELD(HasFailurePop3Accounts),
  VEL_FIELD(HasFailureSmtpAccounts))
// clang-format on

}  // namespace rpc_infolib
