#include "sim_rpcp_server.h"

#include <sys/socket.h>

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <iostream>

#include "rpc/client/vel_rpcpheader.h"
#include "text/vel_utils.h"

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr size_t kChunk = 32768;
constexpr size_t kMaxLine = 65535;

// Buffered reading of frames from a blocking stream. Every failure, a clean end included, makes
// the calls return false: the connection is then closed.
template <class Stream>
class TFrameReader {
 public:
  explicit TFrameReader(Stream& stream) : stream_(stream) {}

  bool ReadLine(std::string& line) {
    size_t scanned = 0;
    for (;;) {
      const size_t lf = buffer_.find('\n', pos_ + scanned);
      if (lf != std::string::npos) {
        size_t end = lf;
        if (end > pos_ && buffer_[end - 1] == '\r') --end;
        if (end - pos_ > kMaxLine) return false;
        line.assign(buffer_, pos_, end - pos_);
        pos_ = lf + 1;
        return true;
      }
      scanned = buffer_.size() - pos_;
      if (scanned > kMaxLine + 1 || !Fill()) return false;
    }
  }

  bool ReadBody(int64_t size, std::string& body) {
    body.clear();
    while (static_cast<int64_t>(body.size()) < size) {
      if (pos_ == buffer_.size() && !Fill()) return false;
      const size_t take = static_cast<size_t>(std::min<int64_t>(
          size - static_cast<int64_t>(body.size()), static_cast<int64_t>(buffer_.size() - pos_)));
      body.append(buffer_, pos_, take);
      pos_ += take;
    }
    return true;
  }

 private:
  bool Fill() {
    if (pos_ > 0) {
      buffer_.erase(0, pos_);
      pos_ = 0;
    }
    const size_t old = buffer_.size();
    buffer_.resize(old + kChunk);
    error_code ec;
    const size_t n = stream_.read_some(asio::buffer(buffer_.data() + old, kChunk), ec);
    buffer_.resize(old + n);
    return !ec && n > 0;
  }

  Stream& stream_;
  std::string buffer_;
  size_t pos_ = 0;
};

template <class Stream>
bool WriteAll(Stream& stream, std::string_view data) {
  error_code ec;
  asio::write(stream, asio::buffer(data.data(), data.size()), ec);
  return !ec;
}

}  // namespace

TSimRpcpServer::TSimRpcpServer(TSimService& service, ssl::context& tls, TSimRpcpOptions options)
    : service_(service), tls_(tls), options_(std::move(options)), acceptor_(io_) {}

TSimRpcpServer::~TSimRpcpServer() {
  Stop();
}

void TSimRpcpServer::Start(const std::string& address, uint16_t port) {
  const tcp::endpoint endpoint(asio::ip::make_address(address), port);
  acceptor_.open(endpoint.protocol());
  if (endpoint.protocol() == tcp::v6()) acceptor_.set_option(asio::ip::v6_only(true));
  acceptor_.set_option(tcp::acceptor::reuse_address(true));
  acceptor_.bind(endpoint);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

void TSimRpcpServer::Stop() {
  if (!acceptThread_.joinable()) return;
  stopping_ = true;
  stopSignal_.notify_all();
  // Shutting the listening socket down wakes the blocked accept.
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  acceptThread_.join();
  error_code ignored;
  acceptor_.close(ignored);
  {
    std::lock_guard lock(mutex_);
    for (TConnection& c : connections_) {
      if (c.Fd >= 0) ::shutdown(c.Fd, SHUT_RDWR);
    }
  }
  for (TConnection& c : connections_) {
    if (c.Thread.joinable()) c.Thread.join();
  }
  connections_.clear();
}

void TSimRpcpServer::AcceptLoop() {
  while (!stopping_) {
    tcp::socket socket(io_);
    error_code ec;
    acceptor_.accept(socket, ec);
    if (stopping_) break;
    if (ec) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    ReapFinished();
    std::lock_guard lock(mutex_);
    TConnection& c = connections_.emplace_back();
    c.Fd = socket.native_handle();
    c.Thread = std::thread([this, &c, s = std::move(socket)]() mutable { Serve(c, std::move(s)); });
  }
}

void TSimRpcpServer::ReapFinished() {
  std::list<TConnection> finished;
  {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      auto next = std::next(it);
      if (it->Finished) finished.splice(finished.end(), connections_, it);
      it = next;
    }
  }
  for (TConnection& c : finished)
    c.Thread.join();
}

void TSimRpcpServer::Serve(TConnection& connection, tcp::socket socket) {
  // Unregisters the descriptor before the stream that owns it closes it, so that Stop never
  // shuts down a descriptor number that has been reused.
  struct TUnregister {
    TSimRpcpServer& server;
    TConnection& connection;
    ~TUnregister() {
      std::lock_guard lock(server.mutex_);
      connection.Fd = -1;
      connection.Finished = true;
    }
  };
  char first = 0;
  const ssize_t peeked = ::recv(socket.native_handle(), &first, 1, MSG_PEEK);
  if (peeked == 1 && first == 0x16) {
    ssl::stream<tcp::socket> stream(std::move(socket), tls_);
    TUnregister guard{*this, connection};
    error_code ec;
    stream.handshake(ssl::stream_base::server, ec);
    if (!ec) ServeFrames(stream);
    return;
  }
  TUnregister guard{*this, connection};
  if (peeked == 1 && !options_.RequireTls) ServeFrames(socket);
}

bool TSimRpcpServer::Sleep(int32_t ms) {
  std::unique_lock lock(mutex_);
  return !stopSignal_.wait_for(lock, std::chrono::milliseconds(ms),
                               [this] { return stopping_.load(); });
}

template <class Stream>
void TSimRpcpServer::ServeFrames(Stream& stream) {
  TFrameReader<Stream> reader(stream);
  int32_t received = 0;
  for (;;) {
    std::string line;
    TVelRpcpHeader request;
    if (!reader.ReadLine(line) || !request.Decode(line)) return;
    if (request.Command < TVelRpcpHeader::cmdDownload || request.Command > TVelRpcpHeader::cmdCall)
      return;
    if (request.ContentLength < 0 || request.ContentLength > MaxRequestBody) return;
    std::string body;
    if (!reader.ReadBody(request.ContentLength, body)) return;
    ++received;

    if (options_.DropAfter >= 0 && received > options_.DropAfter) return;
    if (options_.DelayMs > 0 && !Sleep(options_.DelayMs)) return;
    if (options_.GarbageAfter >= 0 && received > options_.GarbageAfter) {
      if (!WriteAll(stream, "HTTP/1.1 400 This is no RPCP frame\r\n")) return;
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

    const bool misbehave = !options_.Misbehave.empty() && received > options_.MisbehaveAfter;
    const std::string& mode = options_.Misbehave;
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
        WriteAll(stream, std::string(70000, 'x') + "\n");
        return;
      }
    }
    std::string frame;
    response.Encode(frame);
    frame.push_back('\n');
    frame.append(out);
    if (!WriteAll(stream, frame) || closeAfter) return;
  }
}
