/*
 * Writes the block in the client's encoding, sends it under the method name, and reads the reply
 * back into the same block.
 */
#include "rpc/api/vel_rpccall.h"

void VelRpcCall(TVelRpcClient& client, const std::string& method, TVelRpcParameters& params) {
  const std::string response = client.Call(method, params.SaveToString(client.Encoding));
  params.LoadFromString(client.Encoding, response, 1);
}
