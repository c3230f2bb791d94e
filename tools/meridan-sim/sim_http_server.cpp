/*
 * Serves the simulator's HTTP port by turning each HTTP request into a TSimCall for the shared
 * service, and each reply back into an XML-RPC or JSON-RPC envelope. The listener hands every
 * accepted socket to Serve, which lets SimServeSniffed choose plain or TLS and then runs
 * ServeRequests on the stream. That loop parses the request line, headers and a sized body,
 * applies the RPCP fault options, and asks Handle for a TResponse. Handle picks the protocol from
 * the target prefix, decodes Basic credentials and deflate bodies, and treats GET as a download
 * and POST as a call or upload. Service faults travel inside envelopes under HTTP status 200.
 */
#include "sim_http_server.h"

#include <nlohmann/json.hpp>

#include "rpc/values/vel_rpcxml.h"
#include "sim_stream.h"
#include "sim_zipbomb.h"
#include "text/vel_utils.h"

namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace {

// One URL prefix per wire format. Format is the value TSimCall::Format takes (1 for XML-RPC, 2 for
// JSON), and ContentType is the reply type used when no replyType is configured.
struct TProtocol {
  std::string_view Prefix;
  uint8_t Format;
  std::string_view ContentType;
};
constexpr TProtocol kProtocols[] = {{"/xmlrpc/", 1, "text/xml"}, {"/json/", 2, "application/json"}};

// ASCII-only lower-casing, used for header names and for case-insensitive comparisons of values
// such as "Keep-Alive" or "Basic ".
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

// Escapes only &, < and >, which is enough for text inside an element such as faultString; quotes
// are left as they are.
std::string XmlEscape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The remote method a call envelope names.
std::string MethodNameOf(uint8_t format, const std::string& body) {
  // For XML-RPC the name is the text event that comes right after the first methodName start tag;
  // a missing tag or a non-text event there gives an empty name.
  if (format == 1) {
    TVelXmlReader reader(body);
    for (; !reader.AtEnd(); reader.Next()) {
      if (!reader.IsStart("methodName")) continue;
      reader.Next();
      return !reader.AtEnd() && reader.Current().Kind == TVelXmlEvent::Text ? reader.Current().Value
                                                                            : std::string();
    }
    return std::string();
  }
  // Parsed without exceptions, so malformed JSON yields a discarded value and an empty name; a
  // string "method" member goes through Utf8ToCp1252, the reverse of the Cp1252ToUtf8 applied to
  // fault messages.
  const nlohmann::json request = nlohmann::json::parse(body, nullptr, false);
  if (!request.is_object() || !request.contains("method") || !request["method"].is_string()) {
    return std::string();
  }
  return Utf8ToCp1252(request["method"].get<std::string>());
}

// Wraps an already serialised result: for XML-RPC inside methodResponse/params, for JSON as the
// "result" member of a version 1.1 object, where an empty result becomes null, e.g. "" gives
// {"version":"1.1","result":null}.
std::string ResultEnvelope(uint8_t format, const std::string& result) {
  if (format == 1) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodResponse><params>" + result +
           "</params></methodResponse>";
  }
  return "{\"version\":\"1.1\",\"result\":" + (result.empty() ? std::string("null") : result) + "}";
}

// The message is converted from CP1252 to UTF-8 first; the JSON form is built with nlohmann so
// that quotes and control characters in the message are escaped.
std::string FaultEnvelope(uint8_t format, int32_t code, const std::string& message) {
  if (format == 1) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><methodResponse><fault><value><struct>"
           "<member><name>faultCode</name><value><int>" +
           std::to_string(code) +
           "</int></value></member><member><name>faultString</name><value><string>" +
           XmlEscape(Cp1252ToUtf8(message)) +
           "</string></value></member></struct></value></fault></methodResponse>";
  }
  const nlohmann::json error = {
      {"version", "1.1"},
      {"error", {{"name", "JSONRPCError"}, {"code", code}, {"message", Cp1252ToUtf8(message)}}}};
  return error.dump();
}

// The file name an upload carries in its content type: name="<form-encoded>".
std::string UploadFileName(const std::string& contentType) {
  // Example: a content type of application/octet-stream; name="a%20b.txt" gives the quoted text
  // with the quotes stripped and UrlDecode applied. An unquoted value is returned trimmed but not
  // decoded, and a type without "name=" gives an empty name.
  const size_t at = contentType.find("name=");
  if (at == std::string::npos) return std::string();
  std::string name = Trim(std::string_view(contentType).substr(at + 5));
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    name = UrlDecode(std::string_view(name).substr(1, name.size() - 2));
  }
  return name;
}

}  // namespace

// The listener calls Serve once per accepted connection, each on its own thread, so several
// ServeRequests loops run at once and share service_ and faults_.
TSimHttpServer::TSimHttpServer(TSimService& service, ssl::context& tls, TSimRpcpOptions faults,
                               std::string replyType)
    : service_(service),
      tls_(tls),
      faults_(std::move(faults)),
      replyType_(std::move(replyType)),
      listener_([this](tcp::socket socket) { Serve(std::move(socket)); }) {}

void TSimHttpServer::Serve(tcp::socket socket) {
  // Passing true lets plain connections through whatever faults_.RequireTls says; the RPCP port
  // passes !RequireTls here instead.
  SimServeSniffed(std::move(socket), tls_, true, [this](auto& stream) { ServeRequests(stream); });
}

template <class Stream>
void TSimHttpServer::ServeRequests(Stream& stream) {
  TSimReader<Stream> reader(stream);
  // Counts requests on this connection only, so every After threshold starts again with each new
  // connection.
  int32_t received = 0;
  for (;;) {
    TRequest request;
    std::string line;
    // Blank lines before a request line are skipped; end of stream ends the loop quietly.
    do {
      if (!reader.ReadLine(line)) return;
    } while (line.empty());
    // Splits at the first and last space, e.g. "POST /json/ HTTP/1.1" gives method POST, target
    // /json/ and version HTTP/1.1; a line with fewer than two spaces ends the connection.
    const size_t space1 = line.find(' ');
    const size_t space2 = line.rfind(' ');
    if (space1 == std::string::npos || space2 <= space1) return;
    request.Method = line.substr(0, space1);
    request.Target = line.substr(space1 + 1, space2 - space1 - 1);
    const std::string version = line.substr(space2 + 1);
    for (;;) {
      if (!reader.ReadLine(line)) return;
      if (line.empty()) break;
      const size_t colon = line.find(':');
      if (colon == std::string::npos) return;
      // Names are lower-cased for the lookups below and values are trimmed. A repeated header
      // keeps its last value, and a line without a colon ends the connection.
      request.Headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    if (request.Headers.count("transfer-encoding")) return;  // only sized bodies are taken
    // A missing Content-Length means an empty body, and non-numeric text parses as 0 through
    // strtoll; a size above MaxRequestBody or a short read closes the connection without an
    // answer.
    const std::string& requestLength = request.Headers["content-length"];
    const long long size =
        requestLength.empty() ? 0 : std::strtoll(requestLength.c_str(), nullptr, 10);
    if (size < 0 || size > MaxRequestBody || !reader.ReadBody(size, request.Body)) return;
    const std::string connection = Lower(request.Headers["connection"]);
    // HTTP/1.1 keeps the connection open unless the client sends close; any other version closes
    // unless the client asks for keep-alive.
    const bool keepAlive =
        version == "HTTP/1.1" ? connection != "close" : connection == "keep-alive";
    // Faults scoped to methods are RPCP's alone.
    const bool faulty = !faults_.FaultMethod;
    // Every request is counted, so DropAfter 2 answers two requests and closes on the third
    // without a reply. The delay comes before each answer and is cut short when the listener
    // stops.
    ++received;
    if (faulty && faults_.DropAfter >= 0 && received > faults_.DropAfter) return;
    if (faulty && faults_.DelayMs > 0 && !listener_.Sleep(faults_.DelayMs)) return;
    // Garbage closes the connection after its one line, unlike the RPCP port, which goes on
    // reading frames.
    if (faulty && faults_.GarbageAfter >= 0 && received > faults_.GarbageAfter) {
      SimWriteAll(stream, "This is no HTTP answer\r\n\r\n");
      return;
    }

    TResponse response;
    // An exception thrown while handling becomes a plain-text 500 carrying its message instead of
    // ending the connection thread.
    try {
      response = Handle(request);
    } catch (const std::exception& e) {
      response.Status = 500;
      response.Reason = "Internal Server Error";
      response.ContentType = "text/plain";
      response.Body = e.what();
    }
    std::string head =
        "HTTP/1.1 " + std::to_string(response.Status) + " " + response.Reason + "\r\n";
    if (!response.ContentType.empty()) head += "Content-Type: " + response.ContentType + "\r\n";
    if (!response.ContentEncoding.empty()) {
      head += "Content-Encoding: " + response.ContentEncoding + "\r\n";
    }
    std::string length = std::to_string(response.Body.size());
    bool closeAfter = !keepAlive;
    // Misbehaving answers close the connection, except short-body: its Content-Length promises 100
    // bytes more than are sent, leaving the client waiting on an open connection.
    if (faulty && !faults_.Misbehave.empty() && received > faults_.MisbehaveAfter) {
      const std::string& mode = faults_.Misbehave;
      closeAfter = mode != "short-body";
      if (mode == "negative-length") {
        length = "-5";
      } else if (mode == "huge-length") {
        length = "2147483647";
      } else if (mode == "short-body") {
        length = std::to_string(response.Body.size() + 100);
      } else if (mode == "close-mid-body") {
        response.Body.resize(response.Body.size() / 2);
      } else if (mode == "long-line") {
        head += "X-Filler: " + std::string(70000, 'x') + "\r\n";
      } else if (mode == "zip-bomb") {
        response.Body = SimZipBomb();
        length = std::to_string(response.Body.size());
        if (response.ContentEncoding.empty()) head += "Content-Encoding: deflate\r\n";
      } else {  // bad-version, bad-command: a status line of no known protocol version
        // Any Misbehave text not matched above also lands here. It replaces the first token of the
        // status line, so "HTTP/1.1 200 OK" becomes "HTTP/9.9 200 OK".
        head.replace(0, head.find(' '), "HTTP/9.9");
      }
    }
    // A 204 answer carries no Content-Length at all.
    if (response.Status != 204) head += "Content-Length: " + length + "\r\n";
    if (closeAfter) head += "Connection: close\r\n";
    head += "\r\n";
    // Head and body go to SimWriteAll together; a failed write or a close decision ends the loop.
    if (!SimWriteAll(stream, head, response.Body) || closeAfter) return;
  }
}

TSimHttpServer::TResponse TSimHttpServer::Handle(const TRequest& request) {
  TResponse response;
  const TProtocol* protocol = nullptr;
  // The target must begin with one of the prefixes; anything else, the root included, gets a plain
  // 404.
  for (const TProtocol& p : kProtocols) {
    if (request.Target.compare(0, p.Prefix.size(), p.Prefix) == 0) protocol = &p;
  }
  if (!protocol) {
    response.Status = 404;
    response.Reason = "Not Found";
    response.ContentType = "text/plain";
    response.Body = "Not found";
    return response;
  }
  TSimCall call;
  call.Format = protocol->Format;
  // The rest of the target decides the kind of POST. Empty means an RPC call whose name is read
  // from the envelope; anything else is an upload target, e.g. /json/ItemNewAttachment5.
  call.Method = request.Target.substr(protocol->Prefix.size());
  const auto auth = request.Headers.find("authorization");
  // Credentials are split at the first colon, so a password may itself contain colons; without a
  // colon the whole decoded text is the user name and the password stays empty.
  if (auth != request.Headers.end() && Lower(auth->second.substr(0, 6)) == "basic ") {
    const std::string credentials = Base64Decode(Trim(auth->second.substr(6)));
    const size_t colon = credentials.find(':');
    call.Username = credentials.substr(0, colon);
    if (colon != std::string::npos) call.Password = credentials.substr(colon + 1);
  }
  const auto encoding = request.Headers.find("content-encoding");
  // A deflate-encoded request body is decompressed for the service, and the same flag makes the
  // POST answer deflate-compressed below.
  const bool deflate = encoding != request.Headers.end() && Lower(encoding->second) == "deflate";
  call.Body = deflate ? ZDecompressText(request.Body) : request.Body;
  const std::string replyType =
      replyType_.empty() ? std::string(protocol->ContentType) + "; charset=utf-8" : replyType_;

  // GET is a download of the target. A successful one returns the raw bytes with the file name
  // URL-encoded in the content type, and DeflateDownloads applies whatever the request's encoding.
  // A failed download still answers HTTP 200, with a fault envelope.
  if (request.Method == "GET") {
    call.Command = TSimCommand::scDownload;
    const TSimReply reply = service_.Handle(call);
    if (reply.Status == 200) {
      response.ContentType = "application/octet-stream; name=\"" + UrlEncode(reply.FileName) + "\"";
      response.Body = reply.Body;
      if (faults_.DeflateDownloads) {
        response.Body = ZCompressText(response.Body);
        response.ContentEncoding = "deflate";
      }
      return response;
    }
    response.ContentType = replyType;
    response.Body = FaultEnvelope(call.Format, reply.Status, reply.Message);
    return response;
  }
  // Only GET and POST are served; other methods get 405 with no body.
  if (request.Method != "POST") {
    response.Status = 405;
    response.Reason = "Method Not Allowed";
    return response;
  }
  TSimReply reply;
  if (call.Method.empty()) {
    call.Command = TSimCommand::scCall;
    call.Method = MethodNameOf(call.Format, call.Body);
    reply = service_.Handle(call);
  } else {
    call.Command = TSimCommand::scUpload;
    const auto type = request.Headers.find("content-type");
    if (type != request.Headers.end()) call.FileName = UploadFileName(type->second);
    reply = service_.Handle(call);
    // A successful upload answers 204 with neither body nor envelope; an upload fault falls
    // through to the fault envelope below.
    if (reply.Status == 204) {
      response.Status = 204;
      response.Reason = "No Content";
      return response;
    }
  }
  // Calls and failed uploads both answer HTTP 200, with the envelope carrying the result or the
  // fault; the service status becomes the fault code.
  response.ContentType = replyType;
  response.Body = reply.Status == 200 ? ResultEnvelope(call.Format, reply.Body)
                                      : FaultEnvelope(call.Format, reply.Status, reply.Message);
  if (deflate) {
    response.Body = ZCompressText(response.Body);
    response.ContentEncoding = "deflate";
  }
  return response;
}
