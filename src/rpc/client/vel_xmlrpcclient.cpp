/*
 * Turns a method name and encoded parameters into an XML-RPC request body, and raises a server
 * fault when the parsed reply is an XML-RPC fault.
 */
#include "rpc/client/vel_xmlrpcclient.h"

#include "rpc/values/vel_rpcxml.h"

TVelXmlRpcClient::TVelXmlRpcClient() : TVelHttpClient(1, "xmlrpc/") {}

std::string TVelXmlRpcClient::BuildRequest(const std::string& method,
                                           const std::string& params) const {
  TVelRpcXmlRequest request;
  request.MethodName = method;
  return request.Build(params);
}

void TVelXmlRpcClient::CheckFault(const std::string& reply) const {
  TVelRpcXmlResponse response;
  response.Parse(reply);
  if (response.IsFault()) VelRaiseServerFault(response.FaultCode, response.FaultString);
}
