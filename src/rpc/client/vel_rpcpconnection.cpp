#include "rpc/client/vel_rpcpconnection.h"

#include <openssl/ssl.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

namespace asio = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using boost::system::error_code;

namespace {

bool IsPeerClose(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::error::connection_reset ||
         ec == asio::error::broken_pipe || ec == ssl::error::stream_truncated;
}

}  // namespace

class TVelRpcpConnection::TImpl {
 public:
  TImpl(TVelRpcpConnection& owner, bool useTls, const TVelTlsTrust& trust) : owner_(owner) {
    if (useTls) {
      context_.emplace(ssl::context::tlsv12_client);
      // Only TLS 1.2 is offered; the check takes any certificate unless a trust setting says
      // otherwise.
      SSL_CTX_set_min_proto_version(context_->native_handle(), TLS1_2_VERSION);
      SSL_CTX_set_max_proto_version(context_->native_handle(), TLS1_2_VERSION);
      check_.emplace(trust);
      check_->Configure(context_->native_handle());
      tls_.emplace(io_, *context_);
    } else {
      plain_.emplace(io_);
    }
  }

  ~TImpl() { Close(); }

  tcp::socket& Socket() { return tls_ ? tls_->next_layer() : *plain_; }

  void Connect(const std::string& host, bool ipv6, uint16_t port) {
    CheckInterrupted();
    const auto deadline = DeadlineAfter(connectTimeout_);
    const std::string where = host + ":" + std::to_string(port);

    tcp::resolver resolver(io_);
    bool done = false;
    error_code ec;
    tcp::resolver::results_type endpoints;
    resolver.async_resolve(ipv6 ? tcp::v6() : tcp::v4(), host, std::to_string(port),
                           tcp::resolver::numeric_service,
                           [&](const error_code& e, tcp::resolver::results_type r) {
                             ec = e;
                             endpoints = std::move(r);
                             done = true;
                           });
    if (!Wait(done, deadline, [&] { resolver.cancel(); })) {
      throw EVelSocketError("Connecting to " + where + " timed out");
    }
    if (ec) ThrowFailure(ec, "Could not resolve host \"" + host + "\"");

    done = false;
    asio::async_connect(Socket(), endpoints, [&](const error_code& e, const tcp::endpoint&) {
      ec = e;
      done = true;
    });
    if (!Wait(done, deadline, [&] { CloseSocket(); })) {
      throw EVelSocketError("Connecting to " + where + " timed out");
    }
    if (ec) ThrowFailure(ec, "Could not connect to " + where);
    Socket().set_option(tcp::no_delay(true), ec);
    // Plain reads and writes are tried at once and wait in the event loop only when the socket
    // is not ready (see Fill and Send).
    if (plain_) plain_->non_blocking(true, ec);

    if (tls_) {
      error_code addressError;
      asio::ip::make_address(host, addressError);
      if (addressError) SSL_set_tlsext_host_name(tls_->native_handle(), host.c_str());
      check_->Expect(host);
      done = false;
      tls_->async_handshake(ssl::stream_base::client, [&](const error_code& e) {
        ec = e;
        done = true;
      });
      if (!Wait(done, DeadlineAfter(readTimeout_), [&] { CloseSocket(); })) {
        throw EVelSocketError("TLS handshake with " + where + " timed out");
      }
      if (!check_->Refusal().empty()) throw EVelSocketError(check_->Refusal());
      if (ec) ThrowFailure(ec, "TLS handshake with " + where + " failed");
      // The handshake cannot pass a refused certificate; this guards the promise that nothing
      // is sent to a server the check did not accept.
      if (!check_->Passed()) throw EVelSocketError("The server's certificate was not checked");
    }
    connected_ = true;
  }

  void BeginWrite(int64_t total) {
    written_ = 0;
    if (owner_.OnWorkBegin) owner_.OnWorkBegin(TVelWorkMode::wmWrite, total);
  }

  void Write(std::string_view data) {
    if (out_.size() + data.size() <= BufferSize) {
      out_.append(data);
      return;
    }
    // A larger piece leaves straight from the caller's memory, behind what the buffer holds.
    Send(data);
  }

  void EndWrite() {
    if (!out_.empty()) Send({});
    if (owner_.OnWorkEnd) owner_.OnWorkEnd(TVelWorkMode::wmWrite);
  }

  bool ReadLine(std::string& line) {
    line.clear();
    size_t scanned = 0;  // bytes after inPos_ already searched
    for (;;) {
      const char* begin = in_.data() + inPos_;
      const auto* lf =
          static_cast<const char*>(std::memchr(begin + scanned, '\n', Buffered() - scanned));
      if (lf) {
        const char* end = lf;
        if (end > begin && end[-1] == '\r') --end;
        if (static_cast<size_t>(end - begin) > MaxLineLength) ThrowLineTooLong();
        line.assign(begin, end);
        inPos_ += static_cast<size_t>(lf - begin) + 1;
        return true;
      }
      scanned = Buffered();
      // One byte more than the limit may still be the carriage return before the line feed.
      if (scanned > MaxLineLength + 1) ThrowLineTooLong();
      if (!Fill()) return false;
    }
  }

  void ReadExact(int64_t count, const std::function<void(std::string_view)>& sink) {
    if (owner_.OnWorkBegin) owner_.OnWorkBegin(TVelWorkMode::wmRead, count);
    int64_t left = count;
    while (left > 0) {
      if (Buffered() == 0 && !Fill()) throw EVelSocketError("Read timed out");
      const size_t take = static_cast<size_t>(std::min<int64_t>(left, Buffered()));
      sink(std::string_view(in_.data() + inPos_, take));
      inPos_ += take;
      left -= static_cast<int64_t>(take);
      if (owner_.OnWork) owner_.OnWork(TVelWorkMode::wmRead, count - left);
    }
    if (owner_.OnWorkEnd) owner_.OnWorkEnd(TVelWorkMode::wmRead);
  }

  void ReadExact(int64_t count, std::string& target) {
    if (owner_.OnWorkBegin) owner_.OnWorkBegin(TVelWorkMode::wmRead, count);
    // Room for what is announced, up to 16 MiB at once.
    target.reserve(target.size() + static_cast<size_t>(std::min<int64_t>(count, 16 << 20)));
    int64_t done = 0;
    while (done < count) {
      // The target grows with what arrives, at once up to the room reserved, then doubling, so
      // an announced size that never comes costs little.
      const size_t have = target.size();
      const auto grow = static_cast<size_t>(
          std::min<int64_t>(count - done, std::max({BufferSize, have, target.capacity() - have})));
      target.resize(have + grow);
      size_t filled = 0;
      while (filled < grow) {
        const size_t got = Take(target.data() + have + filled, grow - filled);
        filled += got;
        done += static_cast<int64_t>(got);
        if (owner_.OnWork) owner_.OnWork(TVelWorkMode::wmRead, done);
      }
    }
    if (owner_.OnWorkEnd) owner_.OnWorkEnd(TVelWorkMode::wmRead);
  }

  bool IsConnected() {
    if (!connected_ || owner_.interrupted_ || !Socket().is_open()) return false;
    if (Buffered() > 0) return false;
    if (tls_ && SSL_pending(tls_->native_handle()) > 0) return false;
    pollfd p{};
    p.fd = Socket().native_handle();
    p.events = POLLIN | POLLRDHUP;
    // Readable between exchanges means closed, failed or out of step: not reusable.
    return ::poll(&p, 1, 0) == 0;
  }

  void Close() {
    connected_ = false;
    CloseSocket();
  }

  void Interrupt() {
    asio::post(io_, [this] { CloseSocket(); });
  }

  TVelPeerCertificate PeerCertificate() const {
    return check_ ? check_->Certificate() : TVelPeerCertificate();
  }

  void SetTimeouts(int32_t connectTimeout, int32_t readTimeout) {
    connectTimeout_ = connectTimeout;
    readTimeout_ = readTimeout;
  }

 private:
  using TClock = std::chrono::steady_clock;

  static std::optional<TClock::time_point> DeadlineAfter(int32_t ms) {
    if (ms <= 0) return std::nullopt;
    return TClock::now() + std::chrono::milliseconds(ms);
  }

  // Runs the event loop until the pending operation sets done or the deadline passes. On the
  // deadline cancel() stops the operation and the loop drains its handler; false is returned.
  template <class Cancel>
  bool Wait(const bool& done, std::optional<TClock::time_point> deadline, Cancel&& cancel) {
    while (!done) {
      io_.restart();
      size_t handled = 0;
      if (deadline) {
        const auto now = TClock::now();
        if (now >= *deadline) break;
        handled = io_.run_one_for(*deadline - now);
      } else {
        handled = io_.run_one();
      }
      if (handled == 0 && io_.stopped()) break;
    }
    if (done) return true;
    cancel();
    while (!done) {
      io_.restart();
      if (io_.run_one() == 0) break;
    }
    return false;
  }

  void CheckInterrupted() const {
    if (owner_.interrupted_) throw EVelSocketError("Connection aborted");
  }

  [[noreturn]] void ThrowFailure(const error_code& ec, const std::string& what) const {
    CheckInterrupted();
    if (IsPeerClose(ec)) throw EVelSocketError("Connection closed by the server");
    throw EVelSocketError(what + ": " + ec.message());
  }

  [[noreturn]] static void ThrowLineTooLong() {
    throw EVelSocketError("Response line longer than " + std::to_string(MaxLineLength) + " bytes");
  }

  size_t Buffered() const { return inEnd_ - inPos_; }

  // Reads what is there into the buffer, at most BufferSize bytes; false when nothing came
  // within the read timeout. The buffer keeps its size, so reads do not clear memory first.
  bool Fill() {
    if (inPos_ > 0) {
      std::memmove(in_.data(), in_.data() + inPos_, Buffered());
      inEnd_ -= inPos_;
      inPos_ = 0;
    }
    if (in_.size() < inEnd_ + BufferSize) in_.resize(inEnd_ + BufferSize);
    size_t received = 0;
    if (!ReadSome(in_.data() + inEnd_, BufferSize, received)) return false;
    inEnd_ += received;
    return true;
  }

  // Up to size bytes into dest, first from the buffer, else straight from the connection;
  // raises when nothing comes within the read timeout.
  size_t Take(char* dest, size_t size) {
    if (Buffered() > 0) {
      const size_t take = std::min(size, Buffered());
      std::memcpy(dest, in_.data() + inPos_, take);
      inPos_ += take;
      return take;
    }
    size_t received = 0;
    if (!ReadSome(dest, size, received)) throw EVelSocketError("Read timed out");
    return received;
  }

  // One read of at most size bytes; false when nothing came within the read timeout.
  bool ReadSome(char* dest, size_t size, size_t& received) {
    CheckInterrupted();
    bool done = false;
    error_code ec;
    received = 0;
    auto handler = [&](const error_code& e, size_t n) {
      ec = e;
      received = n;
      done = true;
    };
    const asio::mutable_buffer target(dest, size);
    const auto deadline = DeadlineAfter(readTimeout_);
    bool inTime = true;
    if (tls_) {
      tls_->async_read_some(target, handler);
      inTime = Wait(done, deadline, [&] { CloseSocket(); });
    } else {
      // A pass of the event loop per read would cost more than the read itself.
      for (;;) {
        received = plain_->read_some(target, ec);
        if (ec != asio::error::would_block) break;
        inTime = WaitReady(tcp::socket::wait_read, deadline);
        if (!inTime) break;
      }
    }
    if (!inTime) {
      CheckInterrupted();
      return false;
    }
    if (ec) ThrowFailure(ec, "Read failed");
    return true;
  }

  // Waits until the plain socket can be read or written; false when the deadline passed.
  // Raises when the wait fails, for instance because Interrupt closed the socket.
  bool WaitReady(tcp::socket::wait_type what, std::optional<TClock::time_point> deadline) {
    CheckInterrupted();
    bool done = false;
    error_code ec;
    plain_->async_wait(what, [&](const error_code& e) {
      ec = e;
      done = true;
    });
    if (!Wait(done, deadline, [&] { CloseSocket(); })) return false;
    if (ec) ThrowFailure(ec, what == tcp::socket::wait_read ? "Read failed" : "Write failed");
    return true;
  }

  // Sends the buffer and then more, gathered into as few writes as the socket takes.
  void Send(std::string_view more) {
    CheckInterrupted();
    const size_t total = out_.size() + more.size();
    bool done = false;
    error_code ec;
    auto handler = [&](const error_code& e, size_t) {
      ec = e;
      done = true;
    };
    const auto deadline = DeadlineAfter(readTimeout_);
    bool inTime = true;
    if (tls_) {
      const std::array<asio::const_buffer, 2> buffers = {asio::buffer(out_),
                                                         asio::buffer(more.data(), more.size())};
      asio::async_write(*tls_, buffers, handler);
      inTime = Wait(done, deadline, [&] { CloseSocket(); });
    } else {
      size_t sent = 0;
      while (sent < total) {
        const size_t fromOut = std::min(sent, out_.size());
        const std::array<asio::const_buffer, 2> buffers = {
            asio::buffer(out_) + fromOut,
            asio::buffer(more.data(), more.size()) + (sent - fromOut)};
        const size_t n = plain_->write_some(buffers, ec);
        if (ec == asio::error::would_block) {
          ec.clear();
          inTime = WaitReady(tcp::socket::wait_write, deadline);
          if (!inTime) break;
          continue;
        }
        if (ec) break;
        sent += n;
        if (sent < total && owner_.OnWork)
          owner_.OnWork(TVelWorkMode::wmWrite, written_ + static_cast<int64_t>(sent));
      }
    }
    if (!inTime) {
      CheckInterrupted();
      throw EVelSocketError("Write timed out");
    }
    if (ec) ThrowFailure(ec, "Write failed");
    written_ += static_cast<int64_t>(total);
    out_.clear();
    if (owner_.OnWork) owner_.OnWork(TVelWorkMode::wmWrite, written_);
  }

  void CloseSocket() {
    error_code ignored;
    tcp::socket& socket = Socket();
    if (!socket.is_open()) return;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }

  TVelRpcpConnection& owner_;
  // The event loop must outlive the sockets that use it.
  asio::io_context io_{1};
  // The context calls back into the check during handshakes, so the check outlives it.
  std::optional<TVelTlsCheck> check_;
  std::optional<ssl::context> context_;
  std::optional<ssl::stream<tcp::socket>> tls_;
  std::optional<tcp::socket> plain_;
  int32_t connectTimeout_ = 0;
  int32_t readTimeout_ = 0;
  bool connected_ = false;
  std::string in_;  // bytes inPos_ to inEnd_ are read and not yet taken
  size_t inPos_ = 0;
  size_t inEnd_ = 0;
  std::string out_;
  int64_t written_ = 0;
};

TVelRpcpConnection::TVelRpcpConnection(bool useTls, const TVelTlsTrust& trust)
    : impl_(std::make_unique<TImpl>(*this, useTls, trust)) {}

TVelRpcpConnection::~TVelRpcpConnection() = default;

void TVelRpcpConnection::SetTimeouts(int32_t connectTimeout, int32_t readTimeout) {
  impl_->SetTimeouts(connectTimeout, readTimeout);
}

void TVelRpcpConnection::Connect(const std::string& host, bool ipv6, uint16_t port) {
  impl_->Connect(host, ipv6, port);
}

void TVelRpcpConnection::BeginWrite(int64_t total) {
  impl_->BeginWrite(total);
}
void TVelRpcpConnection::Write(std::string_view data) {
  impl_->Write(data);
}
void TVelRpcpConnection::EndWrite() {
  impl_->EndWrite();
}
TVelPeerCertificate TVelRpcpConnection::PeerCertificate() const {
  return impl_->PeerCertificate();
}

bool TVelRpcpConnection::ReadLine(std::string& line) {
  return impl_->ReadLine(line);
}

void TVelRpcpConnection::ReadExact(int64_t count,
                                   const std::function<void(std::string_view)>& sink) {
  impl_->ReadExact(count, sink);
}

void TVelRpcpConnection::ReadExact(int64_t count, std::string& target) {
  impl_->ReadExact(count, target);
}

bool TVelRpcpConnection::IsConnected() {
  return impl_->IsConnected();
}
void TVelRpcpConnection::Close() {
  impl_->Close();
}

void TVelRpcpConnection::Interrupt() {
  interrupted_ = true;
  impl_->Interrupt();
}
