/*
 * Serves the RPCP port, reading and answering one framed request at a time per connection through
 * the shared service. ServeFrames decodes a header line, reads ContentLength bytes of body,
 * applies the fault options to requests in scope, builds a TSimCall in binary format, and writes
 * back a response header line followed by the body. Compression follows the request: a compressed
 * request is decompressed for the service, and its non-empty answer is compressed again.
 */
#include "sim_rpcp_server.h"

#include "rpc/client/vel_rpcpheader.h"
#include "sim_stream.h"
#include "sim_zipbomb.h"
#include "text/vel_utils.h"

namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

TSimRpcpServer::TSimRpcpServer(TSimService& service, ssl::context& tls, TSimRpcpOptions options)
    : service_(service),
      tls_(tls),
      options_(std::move(options)),
      listener_([this](tcp::socket socket) { Serve(std::move(socket)); }) {}

void TSimRpcpServer::Serve(tcp::socket socket) {
  SimServeSniffed(std::move(socket), tls_, !options_.RequireTls,
                  [this](auto& stream) { ServeFrames(stream); });
}

template <class Stream>
void TSimRpcpServer::ServeFrames(Stream& stream) {
  TSimReader<Stream> reader(stream);
  int32_t received = 0;
  for (;;) {
    std::string line;
    TVelRpcpHeader request;
    if (!reader.ReadLine(line) || !request.Decode(line)) return;
    // Commands outside the range cmdDownload to cmdCall end the connection without an answer.
    if (request.Command < TVelRpcpHeader::cmdDownload || request.Command > TVelRpcpHeader::cmdCall)
      return;
    if (request.ContentLength < 0 || request.ContentLength > MaxRequestBody) return;
    std::string body;
    if (!reader.ReadBody(request.ContentLength, body)) return;
    // With FaultMethod set, only requests whose method matches are counted and faulted. For
    // example, a pattern that matches only upload targets leaves calls untouched and numbers only
    // the uploads.
    const bool inScope = !options_.FaultMethod ||
                         std::regex_search(request.Method, *options_.FaultMethod);
    if (inScope) ++received;

    if (inScope && options_.DropAfter >= 0 && received > options_.DropAfter) return;
    if (inScope && options_.DelayMs > 0 && !listener_.Sleep(options_.DelayMs)) return;
    // Unlike drop, garbage writes a line that is no frame and then keeps reading the next request
    // on the same connection.
    if (inScope && options_.GarbageAfter >= 0 && received > options_.GarbageAfter) {
      if (!SimWriteAll(stream, "HTTP/1.1 400 This is no RPCP frame\r\n")) return;
      continue;
    }

    TSimReply reply;
    TSimCall call;
    call.Command = static_cast<TSimCommand>(request.Command);
    call.Method = request.Method;
    call.FileName = request.FileName;
    call.Username = request.Username;
    call.Password = request.Password;
    call.Format = 0;
    try {
      // Decompression runs inside the try, so an exception from a bad compressed body becomes a
      // 500 fault instead of ending the connection.
      call.Body = request.Compressed ? ZDecompressText(body) : std::move(body);
      reply = service_.Handle(call);
    } catch (const std::exception& e) {
      reply = TSimReply::Fault(500, e.what());
    }

    TVelRpcpHeader response;
    response.Command = TVelRpcpHeader::cmdResponse;
    response.KeepAlive = request.KeepAlive;
    response.Status = reply.Status;
    response.Message = reply.Message.substr(0, TVelRpcpHeader::MaxStringLength);
    response.FileName = reply.FileName.substr(0, TVelRpcpHeader::MaxStringLength);
    response.Timeout = request.Timeout;
    std::string out = std::move(reply.Body);
    if (request.Compressed && !out.empty()) {
      out = ZCompressText(out);
      response.Compressed = true;
    }
    response.ContentLength = static_cast<int32_t>(out.size());

    const bool misbehave =
        inScope && !options_.Misbehave.empty() && received > options_.MisbehaveAfter;
    const std::string& mode = options_.Misbehave;
    // Every misbehaving answer closes the connection except short-body, which announces 100 bytes
    // more than it sends and keeps the connection open; an unknown mode sends a normal answer and
    // then closes.
    bool closeAfter = !request.KeepAlive;
    if (misbehave) {
      closeAfter = true;
      if (mode == "negative-length") {
        response.ContentLength = -5;
      } else if (mode == "huge-length") {
        response.ContentLength = 0x7FFFFFFF;
      } else if (mode == "short-body") {
        response.ContentLength += 100;
        closeAfter = false;
      } else if (mode == "close-mid-body") {
        out.resize(out.size() / 2);
      } else if (mode == "bad-version") {
        response.Version = "1.1";
      } else if (mode == "bad-command") {
        response.Command = TVelRpcpHeader::cmdCall;
      } else if (mode == "long-line") {
        // Sends 70000 characters before any newline, with no header, and closes.
        SimWriteAll(stream, std::string(70000, 'x') + "\n");
        return;
      } else if (mode == "zip-bomb") {
        out = SimZipBomb();
        response.Compressed = true;
        response.ContentLength = static_cast<int32_t>(out.size());
      }
    }
    std::string head;
    response.Encode(head);
    head.push_back('\n');
    if (!SimWriteAll(stream, head, out) || closeAfter) return;
  }
}
