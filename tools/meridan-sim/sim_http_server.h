// The simulator's HTTP port: XML-RPC under "/xmlrpc/" and JSON-RPC under "/json/", calls as
// POST, uploads as POST of the file to the upload target, downloads as GET of the target.
// Plain HTTP and HTTPS on one port, told apart by the first byte like the RPCP port.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <cstdint>
#include <map>
#include <string>

#include "sim_listener.h"
#include "sim_rpcp_server.h"
#include "sim_service.h"

class TSimHttpServer {
 public:
  // Largest request body taken.
  static constexpr int64_t MaxRequestBody = int64_t{1} << 30;

  // The faults of the RPCP port apply here too (RequireTls and the frame-only kinds of
  // misbehaviour excepted). replyType, when set, replaces the content type of call and upload
  // answers, to try clients against a server that answers in the wrong form.
  TSimHttpServer(TSimService& service, boost::asio::ssl::context& tls, TSimRpcpOptions faults,
                 std::string replyType = std::string());

  void Start(const std::string& address, uint16_t port) { listener_.Start(address, port); }
  uint16_t Port() const { return listener_.Port(); }
  void Stop() { listener_.Stop(); }

 private:
  struct TRequest {
    std::string Method;
    std::string Target;
    std::map<std::string, std::string> Headers;  // names in lower case
    std::string Body;
  };
  struct TResponse {
    int Status = 200;
    std::string Reason = "OK";
    std::string ContentType;
    std::string ContentEncoding;
    std::string Body;
  };

  void Serve(boost::asio::ip::tcp::socket socket);
  template <class Stream>
  void ServeRequests(Stream& stream);
  TResponse Handle(const TRequest& request);

  TSimService& service_;
  boost::asio::ssl::context& tls_;
  const TSimRpcpOptions faults_;
  const std::string replyType_;
  TSimListener listener_;
};
