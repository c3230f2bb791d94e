// One client connection: pre-login, login, then SQL batches until the client leaves.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "database/sim_database.h"
#include "protocol/tds_messages.h"
#include "protocol/tds_tokens.h"
#include "sim_options.h"

namespace tdssim {

class SimConnection {
 public:
  // The connection does not own fd; the server closes it after Serve returns. stopFd becomes
  // readable (and stays so) when the server stops: every wait of the connection ends then.
  SimConnection(int fd, int stopFd, const SimOptions& options, uint16_t spid);
  void Serve();

 private:
  enum class State { Prelogin, Login, LoggedIn };

  bool ReadMessage(TdsMessage& message);
  // Reads what has arrived without waiting; true when an attention is among it.
  bool AttentionArrived();
  // Waits --delay-ms; ends the connection when the server stops meanwhile.
  void Delay() const;
  // The hung server: takes whatever the client sends and never answers, until the client
  // leaves or the server stops.
  void Stall();
  void SendPackets(std::string_view tokens, bool endOfMessage);
  // Sends the writer's whole packets, keeps the rest; false when the client cancelled.
  bool FlushWhole(TdsTokenWriter& writer);
  void SendMessage(TdsTokenWriter& writer);
  void SendAttentionAck();

  void HandlePrelogin(const TdsMessage& message);
  bool HandleLogin(const TdsMessage& message);
  void HandleBatch(const TdsMessage& message);
  void HandleUnsupported();
  void Error(TdsTokenWriter& writer, int32_t number, uint8_t severity, const std::string& text);

  int fd_;
  int stopFd_;
  const SimOptions& options_;
  uint16_t spid_;
  State state_ = State::Prelogin;
  TdsMessageReader reader_;
  std::deque<TdsMessage> queued_;
  uint8_t packetId_ = 1;
  size_t packetSize_ = 4096;
  uint32_t tdsVersion_ = kTdsVersion74;
  std::string database_ = "master";
  int statements_ = 0;
  std::unique_ptr<SimDatabase> db_;
};

}  // namespace tdssim
