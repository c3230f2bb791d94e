// JSON-RPC 1.1 over HTTP: POST to "json/" with the JSON envelope; faults come as error objects.
#pragma once

#include "rpc/client/vel_httpclient.h"

class TVelJsonClient : public TVelHttpClient {
 public:
  TVelJsonClient();

 protected:
  std::string ReplyContentType() const override { return "application/json"; }
  std::string BuildRequest(const std::string& method, const std::string& params) const override;
  void CheckFault(const std::string& reply) const override;
};
