/*
 * JSON hooks for the HTTP client base: a request envelope carries the method name and encoded
 * parameters, and a fault reply is parsed and raised as an exception.
 */
#include "rpc/client/vel_jsonclient.h"

#include "rpc/values/vel_rpcjson.h"

TVelJsonClient::TVelJsonClient() : TVelHttpClient(2, "json/") {}

std::string TVelJsonClient::BuildRequest(const std::string& method,
                                         const std::string& params) const {
  TVelRpcJsonRequest request;
  request.MethodName = method;
  return request.Build(params);
}

void TVelJsonClient::CheckFault(const std::string& reply) const {
  TVelRpcJsonResponse response;
  response.Parse(reply);
  if (response.IsFault()) VelRaiseServerFault(response.ErrorCode, response.ErrorText);
}
