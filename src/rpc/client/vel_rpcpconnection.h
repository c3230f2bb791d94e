// The byte stream under the RPCP client: one TCP connection, plain or TLS 1.2, with blocking
// calls bounded by deadlines. Lines are read through a 32 KiB buffer; small writes gather in one,
// larger data goes out and comes in without a copy. Interrupt may be
// called from another thread while the owner is blocked in a call; the call then fails.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "rpc/client/vel_rpcclient.h"
#include "rpc/client/vel_tlstrust.h"

// A failure of the network layer: connect, TLS, timeouts, a peer that closes or misbehaves.
class EVelSocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TVelRpcpConnection {
 public:
  static constexpr size_t BufferSize = 32768;
  static constexpr size_t MaxLineLength = 65535;

  // Transfer notifications: the bytes a request or a body read will take, and so far.
  std::function<void(TVelWorkMode, int64_t)> OnWorkBegin;
  std::function<void(TVelWorkMode, int64_t)> OnWork;
  std::function<void(TVelWorkMode)> OnWorkEnd;

  // trust applies with useTls only. Raises when its CA file cannot be loaded.
  explicit TVelRpcpConnection(bool useTls, const TVelTlsTrust& trust = {});
  ~TVelRpcpConnection();
  TVelRpcpConnection(const TVelRpcpConnection&) = delete;
  TVelRpcpConnection& operator=(const TVelRpcpConnection&) = delete;

  // Timeouts in milliseconds; 0 or less waits without limit.
  void SetTimeouts(int32_t connectTimeout, int32_t readTimeout);
  // host is a name or address; ipv6 picks the address family (host then has no brackets).
  // With TLS the certificate is checked inside the handshake; a refused one raises the check's
  // reason, and nothing has been sent.
  void Connect(const std::string& host, bool ipv6, uint16_t port);
  // What the server presented in the TLS handshake of Connect, also when it was refused.
  TVelPeerCertificate PeerCertificate() const;

  // A request: BeginWrite, then Write collects data up to BufferSize and sends larger pieces
  // behind what it holds, straight from the caller's memory; EndWrite sends what is left. A
  // request that fits the buffer is thus one write.
  void BeginWrite(int64_t total);
  void Write(std::string_view data);
  void EndWrite();

  // Everything up to the next line feed, without it and without a carriage return before it.
  // False when no line arrived within the read timeout. A line longer than MaxLineLength, a
  // closed connection or any other failure raises.
  bool ReadLine(std::string& line);
  // Hands exactly count bytes to sink in pieces of at most BufferSize; raises when the
  // connection ends first or a read times out.
  void ReadExact(int64_t count, const std::function<void(std::string_view)>& sink);
  // Appends exactly count bytes to target, read straight into it; target grows with what
  // arrives. Raises as the other form does.
  void ReadExact(int64_t count, std::string& target);

  // True while the connection is open, the peer has not closed it and nothing unread waits on
  // it (a server never speaks between exchanges, so pending bytes mean the stream is out of step).
  bool IsConnected();
  // Orderly close; never raises.
  void Close();
  // Thread-safe: breaks a blocked or the next call, which then raises "Connection aborted".
  void Interrupt();
  bool Interrupted() const { return interrupted_; }

 private:
  class TImpl;
  std::unique_ptr<TImpl> impl_;
  std::atomic<bool> interrupted_{false};
};
