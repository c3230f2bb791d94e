/*
 * Carries the RPC client's calls, uploads and downloads over HTTP or HTTPS with libcurl.
 * TVelHttpClient holds one TConnection at a time; Connect creates it and Disconnect drops it,
 * swapping the pointer under connectionLock_ so Abort from another thread sees a consistent
 * pointer. Each request goes through TConnection::Perform, which resets the handle and installs
 * callbacks that feed headers, body pieces and progress into per-request state. Perform then turns
 * every failure into an exception once the transfer ends. Post and DownloadFile build headers and
 * the body source, Call, UploadFile and DownloadFile check content type and faults, and any
 * exception disconnects so the next request starts fresh.
 */
#include "rpc/client/vel_httpclient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <utility>

#include "text/vel_format.h"
#include "text/vel_tempfile.h"
#include "text/vel_utils.h"

namespace {

// An upload answered with this status has no body, so UploadFile skips its content-type and fault
// checks.
constexpr long kStatusNoContent = 204;
constexpr std::string_view kOctetStream = "application/octet-stream";

// Only A–Z are lowered, so bytes outside ASCII must match exactly.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// Strips any run of CR and LF from the end: "HTTP/1.1 200 OK\r\n" becomes "HTTP/1.1 200 OK".
std::string TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  return std::string(line);
}

// Makes libcurl's global set-up happen once, before the first handle.
void GlobalInit() {
  // The static initialiser runs once and thread-safely; a failed init is remembered, and every
  // later call throws without retrying.
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!done) throw std::runtime_error("libcurl could not be initialised");
}

}  // namespace

// Perform fills Status and ContentType after the transfer, OnHeader fills StatusLine and
// ContentEncoding, and the caller fills Body from what its sink collected.
struct TVelHttpClient::TResponse {
  long Status = 0;
  std::string StatusLine;
  std::string ContentType;
  std::string ContentEncoding;
  std::string Body;
  // Only the last header block counts, because OnHeader clears ContentEncoding at each status
  // line.
  bool Deflated() const { return StartsWithNoCase(ContentEncoding, "deflate"); }
};

// One libcurl handle with the connection it keeps open between requests.
class TVelHttpClient::TConnection {
 public:
  // check_ is built from the owner's Trust before the handle. Expect gets the host without IPv6
  // brackets: "[::1]" becomes "::1", while "[]" (size 2) is passed unchanged.
  explicit TConnection(TVelHttpClient& owner) : owner_(owner), check_(owner.Trust) {
    GlobalInit();
    curl_ = curl_easy_init();
    if (!curl_) throw std::runtime_error("libcurl could not create a connection");
    const std::string& host = owner.Host;
    const bool brackets = host.size() >= 3 && host.front() == '[' && host.back() == ']';
    check_.Expect(brackets ? host.substr(1, host.size() - 2) : host);
  }
  ~TConnection() { curl_easy_cleanup(curl_); }
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // The flag is set first so OnProgress and any later Perform stop. Shutting the socket down wakes
  // a transfer blocked on it, and the lock keeps CloseSocket from closing the socket between the
  // check and the shutdown.
  void Interrupt() {
    interrupted_ = true;
    std::lock_guard lock(socketLock_);
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
  }

  // An interrupt, unavailable socket info or no live socket all count as disconnected.
  bool IsConnected() {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (interrupted_ || curl_easy_getinfo(curl_, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
        socket == CURL_SOCKET_BAD) {
      return false;
    }
    pollfd p{};
    p.fd = socket;
    p.events = POLLIN | POLLRDHUP;
    // Readable between requests means closed, failed or out of step: not reusable.
    return ::poll(&p, 1, 0) == 0;
  }

  // Sends the request set up by prepare, with a body of sendTotal bytes, and reads the reply;
  // body pieces go to sink. The owner's work callbacks see the body sent, then the body read.
  TResponse Perform(const std::string& url, curl_slist* headers,
                    const std::function<void(CURL*)>& prepare,
                    std::function<void(std::string_view)> sink, int64_t sendTotal) {
    // interrupted_ is never cleared, so after Abort only a new TConnection, made after Disconnect,
    // can send again.
    if (interrupted_) throw std::runtime_error("Connection aborted");
    TResponse response;
    // Every per-request field is reset because the callbacks share them with the previous request;
    // response_ points at this local only while curl_easy_perform runs.
    response_ = &response;
    sink_ = std::move(sink);
    failure_ = nullptr;
    refusedUnchecked_ = false;
    sendTotal_ = sendTotal;
    reportedUp_ = 0;
    received_ = 0;
    reading_ = false;
    writing_ = sendTotal > 0;
    // Write work begins only for a non-empty body; a GET (sendTotal 0) reports read work only.
    if (writing_) owner_.NotifyWorkBegin(TVelWorkMode::wmWrite, sendTotal);
    lastActivity_ = std::chrono::steady_clock::now();
    // libcurl fills this with detail text on failure, and it is appended to the message below.
    char errorText[CURL_ERROR_SIZE] = {};

    // The reset clears all options of the previous request but keeps the open connection, so
    // everything is set again here.
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, 32768L);
    curl_easy_setopt(curl_, CURLOPT_UPLOAD_BUFFERSIZE, 32768L);
    if (owner_.ConnectTimeout > 0) {
      curl_easy_setopt(curl_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(owner_.ConnectTimeout));
    }
    if (owner_.UseTls) {
      // Combining these flags makes TLS 1.2 both the lowest and the highest version allowed.
      curl_easy_setopt(curl_, CURLOPT_SSLVERSION,
                       static_cast<long>(CURL_SSLVERSION_TLSv1_2) |
                           static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
      // The check decides inside the handshake (OnSslContext), not libcurl; every connection
      // makes a full handshake, so each one shows its certificate.
      curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 0L);
      curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 0L);
      curl_easy_setopt(curl_, CURLOPT_SSL_SESSIONID_CACHE, 0L);
      curl_easy_setopt(curl_, CURLOPT_SSL_CTX_FUNCTION, &TConnection::OnSslContext);
      curl_easy_setopt(curl_, CURLOPT_SSL_CTX_DATA, this);
    }
    // Basic credentials go with every request on this connection.
    if (owner_.Authenticate) {
      curl_easy_setopt(curl_, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
      curl_easy_setopt(curl_, CURLOPT_USERNAME, owner_.Username.c_str());
      curl_easy_setopt(curl_, CURLOPT_PASSWORD, owner_.Password.c_str());
    }
    // The socket callbacks record the live socket so Interrupt can shut it down.
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETFUNCTION, &TConnection::OpenSocket);
    curl_easy_setopt(curl_, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETFUNCTION, &TConnection::CloseSocket);
    curl_easy_setopt(curl_, CURLOPT_CLOSESOCKETDATA, this);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &TConnection::OnHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &TConnection::OnBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    // Progress must be enabled for OnProgress to run; it carries the abort, the upload counts and
    // the read timeout.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &TConnection::OnProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);
    // Reset before the pre-request callback is installed, so OnRequestStart counts only the starts
    // of this request.
    attempts_ = 0;
    curl_easy_setopt(curl_, CURLOPT_PREREQFUNCTION, &TConnection::OnRequestStart);
    curl_easy_setopt(curl_, CURLOPT_PREREQDATA, this);
    // prepare runs after the common options and sets the method and body source.
    prepare(curl_);

    const CURLcode result = curl_easy_perform(curl_);
    response_ = nullptr;
    // The certificate is recorded even when the transfer fails, so the caller can show what was
    // refused.
    if (owner_.UseTls) owner_.PeerCertificate = check_.Certificate();
    EndWork();
    // The checks run from most to least specific: a callback's exception, then a certificate
    // refusal, an unchecked handshake, an abort, a repeated start, and only then libcurl's own
    // code, which would otherwise just say the transfer was aborted.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    if (!check_.Refusal().empty()) throw std::runtime_error(check_.Refusal());
    if (refusedUnchecked_) throw std::runtime_error("The server's certificate was not checked");
    if (interrupted_) throw std::runtime_error("Connection aborted");
    // A second start means libcurl retried on a fresh connection; the call is reported as closed
    // rather than possibly carried out twice.
    if (attempts_ > 1) throw std::runtime_error("Connection closed by the server");
    if (result != CURLE_OK) {
      // OnProgress sets timedOut_ when ReadTimeout passed without activity; its abort arrives here
      // as a failed result.
      if (timedOut_) throw std::runtime_error("Read timed out");
      std::string message = curl_easy_strerror(result);
      if (errorText[0]) message += std::string(": ") + errorText;
      throw std::runtime_error(message);
    }
    // Status and content type are read only after a successful transfer; StatusLine came from
    // OnHeader.
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &response.Status);
    const char* contentType = nullptr;
    curl_easy_getinfo(curl_, CURLINFO_CONTENT_TYPE, &contentType);
    if (contentType) response.ContentType = contentType;
    // Statuses from 400 on are errors of the HTTP layer, as the status line says.
    if (response.Status >= 400) throw std::runtime_error(response.StatusLine);
    return response;
  }

 private:
  static curl_socket_t OpenSocket(void* data, curlsocktype, curl_sockaddr* address) {
    auto* self = static_cast<TConnection*>(data);
    // A failed socket() returns -1, which libcurl takes as a failure to open.
    const curl_socket_t s = ::socket(address->family, address->socktype, address->protocol);
    std::lock_guard lock(self->socketLock_);
    self->socket_ = s;
    return s;
  }

  static int CloseSocket(void* data, curl_socket_t s) {
    auto* self = static_cast<TConnection*>(data);
    std::lock_guard lock(self->socketLock_);
    // Only the tracked socket is forgotten; closing any other socket leaves socket_ as it is.
    if (self->socket_ == s) self->socket_ = -1;
    return ::close(s);
  }

  // libcurl sends a request again on a fresh connection when a reused one dies before the
  // answer. A call is never repeated (the server may have carried it out): the second start
  // ends the transfer.
  static int OnRequestStart(void* user, char*, char*, int, int) {
    auto* self = static_cast<TConnection*>(user);
    // The handshake cannot pass a refused certificate; this guards the promise that no request
    // goes to a server the check did not accept.
    if (self->owner_.UseTls && !self->check_.Passed()) {
      // refusedUnchecked_ is set only when no refusal text exists, so Perform reports either the
      // check's own refusal or that the certificate went unchecked.
      self->refusedUnchecked_ = self->check_.Refusal().empty();
      return CURL_PREREQFUNC_ABORT;
    }
    // The first start passes. If a reused connection dies before the answer, the retry makes
    // attempts_ 2 and is aborted.
    return ++self->attempts_ > 1 ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
  }

  // libcurl's OpenSSL context of a new connection, before its handshake.
  static CURLcode OnSslContext(CURL*, void* context, void* user) {
    auto* self = static_cast<TConnection*>(user);
    // Exceptions must not cross libcurl's C frames; the first one is kept for Perform to rethrow,
    // and the handshake is aborted.
    try {
      self->check_.Configure(static_cast<SSL_CTX*>(context));
      return CURLE_OK;
    } catch (...) {
      if (!self->failure_) self->failure_ = std::current_exception();
      return CURLE_ABORTED_BY_CALLBACK;
    }
  }

  // Runs a work callback of the owner inside a libcurl callback: what it throws ends the
  // transfer and reaches the caller.
  template <class Fn>
  bool Notify(Fn&& fn) {
    try {
      fn();
      return true;
    } catch (...) {
      // Only the first failure is kept, so a later notification in EndWork cannot hide the
      // exception that stopped the transfer.
      if (!failure_) failure_ = std::current_exception();
      return false;
    }
  }

  // The request body is out (or the answer has begun): its last count and its end.
  void EndWrite() {
    // Runs at most once per request. It is called from OnProgress when the count reaches
    // sendTotal_, from the first header, or from EndWork.
    if (!writing_) return;
    writing_ = false;
    curl_off_t sent = 0;
    curl_easy_getinfo(curl_, CURLINFO_SIZE_UPLOAD_T, &sent);
    // The final count is sent only when it exceeds the last one reported, so listeners never see
    // the count repeat or go back.
    if (sent > reportedUp_) {
      reportedUp_ = sent;
      owner_.NotifyWork(TVelWorkMode::wmWrite, sent);
    }
    owner_.NotifyWorkEnd();
  }

  void EndWork() {
    // A failure while closing the phases is stored in failure_ and rethrown by Perform.
    Notify([this] {
      EndWrite();
      if (std::exchange(reading_, false)) owner_.NotifyWorkEnd();
    });
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TConnection*>(user);
    const std::string_view line(data, size * count);
    self->lastActivity_ = std::chrono::steady_clock::now();
    // The first header means the server is answering, so the upload's work ends here; returning 0
    // makes libcurl abort the transfer.
    if (!self->Notify([self] { self->EndWrite(); })) return 0;
    // The +2 allows for CRLF, so a header of exactly MaxHeaderLine bytes plus its line end still
    // passes.
    if (line.size() > MaxHeaderLine + 2) {
      self->failure_ = std::make_exception_ptr(std::runtime_error(
          "Response header line longer than " + std::to_string(MaxHeaderLine) + " bytes"));
      return 0;
    }
    // Outside Perform there is no response to fill, so the header is accepted without being
    // recorded.
    if (!self->response_) return line.size();
    if (line.substr(0, 5) == "HTTP/") {
      // A new status line (after "100 Continue" too) starts a new set of headers.
      self->response_->StatusLine = TrimLineEnd(line);
      self->response_->ContentEncoding.clear();
    } else if (StartsWithNoCase(line, "content-encoding:")) {
      // 17 is the length of "content-encoding:"; the rest loses its line end and is then trimmed.
      self->response_->ContentEncoding = Trim(TrimLineEnd(line.substr(17)));
    }
    return line.size();
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TConnection*>(user);
    self->lastActivity_ = std::chrono::steady_clock::now();
    try {
      // The read phase begins with the first body piece; an unknown length (-1) is reported as 0.
      if (!self->reading_) {
        self->reading_ = true;
        curl_off_t length = -1;
        curl_easy_getinfo(self->curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        self->owner_.NotifyWorkBegin(TVelWorkMode::wmRead, std::max<curl_off_t>(length, 0));
      }
      // A sink exception, such as Post's MaxResponseBody limit, is stored, and returning 0 makes
      // libcurl stop the transfer.
      self->sink_(std::string_view(data, size * count));
      self->received_ += static_cast<int64_t>(size * count);
      // NotifyWork receives the running total, not the size of this piece.
      self->owner_.NotifyWork(TVelWorkMode::wmRead, self->received_);
    } catch (...) {
      self->failure_ = std::current_exception();
      return 0;
    }
    return size * count;
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* self = static_cast<TConnection*>(user);
    // A nonzero return aborts the transfer, so an interrupt also ends transfers that are not
    // blocked on the socket.
    if (self->interrupted_) return 1;
    const auto now = std::chrono::steady_clock::now();
    // Only a change in either count counts as activity, so the read timeout measures the time
    // since bytes last moved or a header or body piece arrived.
    if (dlnow != self->lastDown_ || ulnow != self->lastUp_) {
      self->lastDown_ = dlnow;
      self->lastUp_ = ulnow;
      self->lastActivity_ = now;
    }
    // Upload counts are reported only while writing and only when they grow; reaching sendTotal_,
    // e.g. 1000 of 1000 bytes, ends the write phase.
    if (self->writing_ && ulnow > self->reportedUp_) {
      const bool ok = self->Notify([self, ulnow] {
        self->reportedUp_ = ulnow;
        self->owner_.NotifyWork(TVelWorkMode::wmWrite, ulnow);
        if (ulnow >= self->sendTotal_) self->EndWrite();
      });
      if (!ok) return 1;
    }
    // A ReadTimeout of 0 or less disables the idle check; 30000 aborts after 30 s with no bytes in
    // either direction.
    const int32_t limit = self->owner_.ReadTimeout;
    if (limit > 0 && now - self->lastActivity_ > std::chrono::milliseconds(limit)) {
      self->timedOut_ = true;
      return 1;
    }
    return 0;
  }

  TVelHttpClient& owner_;
  // libcurl's TLS context calls back into it during handshakes, so it outlives the handle.
  TVelTlsCheck check_;
  // Set when a handshake ended with neither a pass nor a refusal.
  bool refusedUnchecked_ = false;
  CURL* curl_ = nullptr;
  // Atomic because Interrupt writes it from another thread.
  std::atomic<bool> interrupted_{false};
  std::mutex socketLock_;
  // The socket libcurl opened last, or -1 when it has been closed; guarded by socketLock_.
  curl_socket_t socket_ = -1;
  TResponse* response_ = nullptr;
  std::function<void(std::string_view)> sink_;
  // The first exception raised in a callback, rethrown by Perform once curl_easy_perform returns.
  std::exception_ptr failure_;
  std::chrono::steady_clock::time_point lastActivity_;
  curl_off_t lastDown_ = 0;
  curl_off_t lastUp_ = 0;
  bool timedOut_ = false;
  int attempts_ = 0;
  // Work notifications of the running request.
  int64_t sendTotal_ = 0;
  // The highest upload count already reported to the owner.
  curl_off_t reportedUp_ = 0;
  int64_t received_ = 0;
  // Each flag is true between a phase's begin and end notifications, so an end is sent only for a
  // phase that began.
  bool writing_ = false;
  bool reading_ = false;
};

// The header list of one request.
class THeaders {
 public:
  THeaders() = default;
  ~THeaders() { curl_slist_free_all(list_); }
  THeaders(const THeaders&) = delete;
  THeaders& operator=(const THeaders&) = delete;
  // The returned head is kept. The list is owned here and freed in the destructor, so it must live
  // until Perform returns.
  void Add(const std::string& header) { list_ = curl_slist_append(list_, header.c_str()); }
  curl_slist* List() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

TVelHttpClient::TVelHttpClient(uint8_t encoding, std::string path)
    : TVelRpcClient(encoding), Path(std::move(path)) {
  // Port starts at 80 even with TLS; Url then always writes the port for HTTPS.
  Port = DefaultPort;
}

TVelHttpClient::~TVelHttpClient() {
  Disconnect();
}

std::string TVelHttpClient::Url(const std::string& suffix) const {
  const std::string port = std::to_string(Port);
  if (UseTls) return "https://" + Host + ":" + port + "/" + Path + suffix;
  if (Port == 80) return "http://" + Host + "/" + Path + suffix;
  return "http://" + Host + ":" + port + "/" + Path + suffix;
}

void TVelHttpClient::Connect() {
  // An existing connection is kept, so changes to Trust or UseTls apply only after Disconnect.
  if (connection_) return;
  CheckTrustNeedsTls(UseTls, Trust);
  PeerCertificate = TVelPeerCertificate();
  // The connection is built outside the lock, and only the pointer swap is guarded.
  auto connection = std::make_unique<TConnection>(*this);
  std::lock_guard lock(connectionLock_);
  connection_ = std::move(connection);
}

void TVelHttpClient::Disconnect() {
  // The local is declared before the lock, so it is destroyed after the lock is released and
  // curl_easy_cleanup runs outside it.
  std::unique_ptr<TConnection> connection;
  std::lock_guard lock(connectionLock_);
  connection = std::move(connection_);
}

bool TVelHttpClient::IsConnected() {
  if (!connection_) return false;
  try {
    return connection_->IsConnected();
  } catch (...) {
    return false;
  }
}

void TVelHttpClient::Abort() {
  // The lock keeps Disconnect from destroying the connection while it is being interrupted.
  std::lock_guard lock(connectionLock_);
  if (connection_) connection_->Interrupt();
}

TVelHttpClient::TResponse TVelHttpClient::Post(const std::string& suffix, const std::string& body,
                                               const std::string& fileName,
                                               const std::string& contentType,
                                               const std::string& accept) {
  THeaders headers;
  headers.Add("Accept: " + accept);
  headers.Add("Content-Type: " + contentType);
  headers.Add("User-Agent: " + ClientAgent());
  // Post only announces deflate and does not compress; UploadFile passes an already compressed
  // file.
  if (Compression) headers.Add("Content-Encoding: deflate");
  if (KeepAlive) headers.Add("Connection: keep-alive");
  headers.Add("Expect:");  // no "100 Continue" round trip before large bodies

  std::ifstream file;
  // An in-memory body sends body.size() bytes; with a file, the file's size replaces it and the
  // bytes come through the read callback.
  curl_off_t size = static_cast<curl_off_t>(body.size());
  if (!fileName.empty()) {
    file.open(fileName, std::ios::binary);
    std::error_code error;
    size = static_cast<curl_off_t>(std::filesystem::file_size(fileName, error));
    // An open failure or a size failure throws before any request is sent.
    if (!file || error) throw std::runtime_error("Cannot read file \"" + fileName + "\"");
  }
  std::string reply;
  const auto prepare = [&](CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, size);
    if (fileName.empty()) {
      // body and file are captured by reference, and both outlive the transfer as Post's parameter
      // and local.
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    } else {
      curl_easy_setopt(curl, CURLOPT_READDATA, &file);
      curl_easy_setopt(
          curl, CURLOPT_READFUNCTION,
          +[](char* buffer, size_t size, size_t count, void* user) -> size_t {
            auto* in = static_cast<std::ifstream*>(user);
            in->read(buffer, static_cast<std::streamsize>(size * count));
            // Returns the bytes actually read; 0 at end of file ends the upload.
            return static_cast<size_t>(in->gcount());
          });
    }
  };
  TResponse response = connection_->Perform(
      Url(suffix), headers.List(), prepare,
      [&reply](std::string_view piece) {
        // The check uses the running total: once 256 MiB is held, any further byte throws, and
        // OnBody turns that into a stopped transfer.
        if (static_cast<int64_t>(reply.size() + piece.size()) > MaxResponseBody) {
          throw std::runtime_error("Response body exceeds the limit of " +
                                   std::to_string(MaxResponseBody) + " bytes");
        }
        reply.append(piece);
      },
      static_cast<int64_t>(size));
  response.Body = std::move(reply);
  return response;
}

void TVelHttpClient::CheckContentType(const TResponse& response) const {
  // Prefix match ignoring case, so "text/xml; charset=utf-8" passes for "text/xml"; the error
  // carries the status line and code.
  if (!StartsWithNoCase(response.ContentType, ReplyContentType())) {
    throw EVelRpcError("Invalid response content type. Server message: %s.", {response.StatusLine},
                       static_cast<int32_t>(response.Status));
  }
}

std::string TVelHttpClient::Call(const std::string& method, const std::string& params) {
  // The body is built before Connect, so an encoding error leaves the connection as it was; any
  // later failure disconnects so the next call starts on a new connection.
  const std::string body = EncodeRequestBody(BuildRequest(method, params));
  try {
    Connect();
    const TResponse response = Post(std::string(), body, std::string(),
                                    ReplyContentType() + "; charset=utf-8", ReplyContentType());
    CheckContentType(response);
    // The body is inflated only when the server named deflate, so the fault check always sees
    // plain text.
    std::string reply = response.Deflated() ? DecompressBody(response.Body) : response.Body;
    CheckFault(reply);
    if (!KeepAlive) Disconnect();
    return reply;
  } catch (...) {
    Disconnect();
    throw;
  }
}

void TVelHttpClient::UploadFile(const std::string& target, const std::string& fileName,
                                bool convert, TDateTime created, bool antivirus) {
  CheckUploadFile(fileName);
  const std::string targetText = UploadTargetText(target, convert, created, antivirus);
  // The temporary compressed copy exists only with Compression; otherwise the name is empty and
  // the original file is sent.
  const TVelTempFile compressed(Compression ? CompressFileToTemp(fileName) : std::string());
  try {
    Connect();
    const std::string name = std::filesystem::path(fileName).filename().string();
    const TResponse response =
        Post(targetText, std::string(), Compression ? compressed.Name() : fileName,
             "application/octet-stream; name=\"" + UrlEncode(name) + "\"", ReplyContentType());
    // 204 means accepted without a body; any other status below 400 must carry a reply that may
    // hold a fault.
    if (response.Status != kStatusNoContent) {
      CheckContentType(response);
      CheckFault(response.Deflated() ? DecompressBody(response.Body) : response.Body);
    }
    if (!KeepAlive) Disconnect();
  } catch (...) {
    Disconnect();
    throw;
  }
}

std::string TVelHttpClient::DownloadFile(const std::string& target, std::string& remoteFileName) {
  std::string path;
  try {
    Connect();
    // The temp name is made only after Connect succeeds, so a failure here has no file to delete.
    path = NewTempFileName();
  } catch (...) {
    Disconnect();
    throw;
  }
  // Holds the second temp file's name while decompression runs, so the catch can remove it.
  std::string copy;
  try {
    THeaders headers;
    headers.Add("Accept: application/octet-stream");
    headers.Add("User-Agent: " + ClientAgent());
    if (KeepAlive) headers.Add("Connection: keep-alive");
    TResponse response;
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      if (!out) throw std::runtime_error("Cannot create file \"" + path + "\"");
      response = connection_->Perform(
          Url(target), headers.List(),
          [](CURL* curl) { curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L); },
          [&out](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
          },
          0);
      out.close();
      // close flushes, and a failed flush shows here as a failed stream.
      if (!out) throw std::runtime_error("Cannot write file \"" + path + "\"");
    }
    // Without a name parameter, the remote name falls back to the target.
    std::string name = target;
    if (StartsWithNoCase(response.ContentType, kOctetStream)) {
      // The name is everything after "name=", trimmed; a quoted value is URL-decoded, e.g.
      // name="a%20b.txt" gives "a b.txt", and an unquoted one is kept as it is.
      const size_t at = response.ContentType.find("name=");
      if (at != std::string::npos) {
        name = Trim(std::string_view(response.ContentType).substr(at + 5));
        if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
          name = UrlDecode(std::string_view(name).substr(1, name.size() - 2));
        }
      }
      // An empty body is empty data, as with compressed texts.
      if (response.Deflated() && std::filesystem::file_size(path) > 0) {
        // ZDecompressFile reads the copy and writes back into path, so the returned file holds the
        // inflated data; the copy is then deleted.
        copy = NewTempFileName();
        if (!CopyFileContents(path, copy)) throw std::runtime_error("Error copying file.");
        if (!ZDecompressFile(copy, path)) throw std::runtime_error("Error decompressing file.");
        DeleteFileSafe(std::exchange(copy, std::string()));
      }
    } else {
      // A reply other than an octet stream is a result or fault, checked like a call's.
      CheckContentType(response);
      if (!std::filesystem::exists(path)) throw std::runtime_error("Could not find temp file.");
      // A reply instead of the file is read into memory: the limit of all replies holds.
      if (std::filesystem::file_size(path) > static_cast<uintmax_t>(MaxResponseBody)) {
        throw std::runtime_error("Response body exceeds the limit of " +
                                 std::to_string(MaxResponseBody) + " bytes");
      }
      const std::string text = ReadFileToString(path);
      CheckFault(response.Deflated() ? DecompressBody(text) : text);
    }
    // remoteFileName is set only on success.
    remoteFileName = name;
    if (!KeepAlive) Disconnect();
    return path;
  } catch (...) {
    // On any failure both temp files and the connection are dropped, so the caller never receives
    // a partial file.
    DeleteFileSafe(path);
    if (!copy.empty()) DeleteFileSafe(copy);
    Disconnect();
    throw;
  }
}
