// Blocking stream helpers of the simulator's servers: buffered line and body reading, whole
// writes, and serving a connection plain or TLS as its first byte says.
#pragma once

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kSimChunk = 32768;
inline constexpr size_t kSimMaxLine = 65535;
// The first byte of a TLS connection: the record type of the handshake.
inline constexpr char kSimTlsHandshake = 0x16;

// Buffered reading from a blocking stream. Every failure, a clean end included, makes the calls
// return false: the connection is then closed.
template <class Stream>
class TSimReader {
 public:
  explicit TSimReader(Stream& stream) : stream_(stream) {}

  // A line without its line feed and a carriage return before it; false for a line longer
  // than kSimMaxLine.
  bool ReadLine(std::string& line) {
    size_t scanned = 0;
    for (;;) {
      const size_t lf = buffer_.find('\n', pos_ + scanned);
      if (lf != std::string::npos) {
        size_t end = lf;
        if (end > pos_ && buffer_[end - 1] == '\r') --end;
        if (end - pos_ > kSimMaxLine) return false;
        line.assign(buffer_, pos_, end - pos_);
        pos_ = lf + 1;
        return true;
      }
      scanned = buffer_.size() - pos_;
      if (scanned > kSimMaxLine + 1 || !Fill()) return false;
    }
  }

  // What the buffer holds, then straight from the stream into body, which grows with what
  // arrives: an announced size that never comes costs nothing.
  bool ReadBody(int64_t size, std::string& body) {
    const auto total = static_cast<size_t>(size);
    const size_t buffered = std::min(total, buffer_.size() - pos_);
    body.assign(buffer_, pos_, buffered);
    pos_ += buffered;
    while (body.size() < total) {
      const size_t have = body.size();
      const size_t want = std::min(total - have, std::max(kSimChunk, have));
      body.resize(have + want);
      boost::system::error_code ec;
      const size_t n = stream_.read_some(boost::asio::buffer(body.data() + have, want), ec);
      body.resize(have + n);
      if (ec || n == 0) return false;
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
    buffer_.resize(old + kSimChunk);
    boost::system::error_code ec;
    const size_t n = stream_.read_some(boost::asio::buffer(buffer_.data() + old, kSimChunk), ec);
    buffer_.resize(old + n);
    return !ec && n > 0;
  }

  Stream& stream_;
  std::string buffer_;
  size_t pos_ = 0;
};

template <class Stream>
bool SimWriteAll(Stream& stream, std::string_view data, std::string_view more = {}) {
  const std::array<boost::asio::const_buffer, 2> buffers = {
      boost::asio::buffer(data.data(), data.size()), boost::asio::buffer(more.data(), more.size())};
  boost::system::error_code ec;
  boost::asio::write(stream, buffers, ec);
  return !ec;
}

// Hands the connection to serve as a TLS stream when it starts with a TLS handshake, else as
// the plain socket (unless plain connections are not allowed).
template <class Serve>
void SimServeSniffed(boost::asio::ip::tcp::socket socket, boost::asio::ssl::context& tls,
                     bool allowPlain, Serve&& serve) {
  char first = 0;
  if (::recv(socket.native_handle(), &first, 1, MSG_PEEK) != 1) return;
  if (first == kSimTlsHandshake) {
    boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream(std::move(socket), tls);
    boost::system::error_code ec;
    stream.handshake(boost::asio::ssl::stream_base::server, ec);
    if (!ec) serve(stream);
  } else if (allowPlain) {
    serve(socket);
  }
}
