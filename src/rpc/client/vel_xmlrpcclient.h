// XML-RPC over HTTP: POST to "xmlrpc/" with the XML-RPC envelope; faults come as XML-RPC faults.
#pragma once

#include "rpc/client/vel_httpclient.h"

class TVelXmlRpcClient : public TVelHttpClient {
 public:
  TVelXmlRpcClient();

 protected:
  std::string ReplyContentType() const override { return "text/xml"; }
  std::string BuildRequest(const std::string& method, const std::string& params) const override;
  void CheckFault(const std::string& reply) const override;
};
