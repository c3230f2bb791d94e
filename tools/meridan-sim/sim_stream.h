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
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

inline constexpr size_t kSimChunk = 32768;
inline constexpr size_t kSimMaxLine = 65535;
// Room a body gets before anything of it arrives.
inline constexpr size_t kSimBodyReserve = 16u << 20;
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
      const char* begin = buffer_.data() + pos_;
      const auto* lf =
          static_cast<const char*>(std::memchr(begin + scanned, '\n', Buffered() - scanned));
      if (lf) {
        const char* end = lf;
        if (end > begin && end[-1] == '\r') --end;
        if (static_cast<size_t>(end - begin) > kSimMaxLine) return false;
        line.assign(begin, end);
        pos_ += static_cast<size_t>(lf - begin) + 1;
        return true;
      }
      scanned = Buffered();
      if (scanned > kSimMaxLine + 1 || !Fill()) return false;
    }
  }

  // What the buffer holds, then straight from the stream into body, which grows with what
  // arrives: an announced size that never comes costs little.
  bool ReadBody(int64_t size, std::string& body) {
    const auto total = static_cast<size_t>(size);
    const size_t buffered = std::min(total, Buffered());
    body.reserve(std::min(total, kSimBodyReserve));
    body.assign(buffer_.data() + pos_, buffered);
    pos_ += buffered;
    while (body.size() < total) {
      const size_t have = body.size();
      // All that fits the room reserved, then doubling.
      const size_t want =
          std::min(total - have, std::max({kSimChunk, have, body.capacity() - have}));
      body.resize(have + want);
      size_t filled = 0;
      while (filled < want) {
        boost::system::error_code ec;
        const size_t n =
            stream_.read_some(boost::asio::buffer(body.data() + have + filled, want - filled), ec);
        filled += n;
        if (ec || n == 0) {
          body.resize(have + filled);
          return false;
        }
      }
    }
    return true;
  }

 private:
  size_t Buffered() const { return end_ - pos_; }

  // The buffer keeps its size between reads, so a read does not clear memory first.
  bool Fill() {
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, Buffered());
      end_ -= pos_;
      pos_ = 0;
    }
    if (buffer_.size() < end_ + kSimChunk) buffer_.resize(end_ + kSimChunk);
    boost::system::error_code ec;
    const size_t n = stream_.read_some(boost::asio::buffer(buffer_.data() + end_, kSimChunk), ec);
    end_ += n;
    return !ec && n > 0;
  }

  Stream& stream_;
  std::string buffer_;  // bytes pos_ to end_ are read and not yet taken
  size_t pos_ = 0;
  size_t end_ = 0;
};

template <class Stream>
bool SimWriteAll(Stream& stream, std::string_view data, std::string_view more = {}) {
  const std::array<boost::asio::const_buffer, 2> buffers = {
      boost::asio::buffer(data.data(), data.size()), boost::asio::buffer(more.data(), more.size())};
  boost::system::error_code ec;
  // Everything in one write where the socket takes it, not asio's default 64 KiB at a time.
  const auto whole = [](const boost::system::error_code& e, size_t) -> size_t {
    return e ? 0 : std::numeric_limits<size_t>::max();
  };
  boost::asio::write(stream, buffers, whole, ec);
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
