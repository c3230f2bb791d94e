/*
 * Runs the TDS conversation of one client socket on its own thread. Serve reads whole messages
 * through ReadMessage and dispatches on message type and state_, which moves from Prelogin through
 * Login to LoggedIn. The handlers build replies in a TdsTokenWriter and send them as packets of
 * the negotiated size. While a batch is answered, AttentionArrived reads ahead without blocking
 * and keeps any non-attention messages in queued_ for ReadMessage. Waits and sends throw
 * ConnectionClosed when the client leaves or stopFd_ fires, and that unwinds to Serve.
 */
#include "sim_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "protocol/sql_batch.h"

namespace tdssim {

namespace {

constexpr size_t kMaxMessage = 64u * 1024 * 1024;
constexpr char kServerName[] = "ZRKSQL";
constexpr uint32_t kProgramVersion = 0x0F0007D0;  // 15.0.2000

// The peer went away or the server is stopping.
struct ConnectionClosed {};

// Compares case-insensitively; the four-iterator std::equal also requires equal lengths.
bool SameUserName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

SimConnection::SimConnection(int fd, int stopFd, const SimOptions& options, uint16_t spid)
    : fd_(fd), stopFd_(stopFd), options_(options), spid_(spid), reader_(kMaxMessage) {}

void SimConnection::Serve() {
  try {
    TdsMessage message;
    while (ReadMessage(message)) {
      if (message.type == tptAttention) {
        // The answer was complete before the cancel came; acknowledge it all the same.
        SendAttentionAck();
        continue;
      }
      // A pre-login is honoured only as the first message, while a Login7 is taken with or without
      // one. A second Login7 after a successful login falls through to the unsupported-message
      // branch.
      if (message.type == tptPrelogin && state_ == State::Prelogin) {
        HandlePrelogin(message);
      } else if (message.type == tptLogin7 && state_ != State::LoggedIn) {
        if (!HandleLogin(message)) break;
      } else if (message.type == tptSqlBatch && state_ == State::LoggedIn) {
        // Without faultSql every batch is in scope. With it, only batches whose decoded text
        // matches count towards, and trigger, the drop and stall faults.
        const bool inScope =
            !options_.faultSql ||
            std::regex_search(DecodeSqlBatch(message.payload, tdsVersion_), *options_.faultSql);
        if (inScope) {
          // The test comes before the increment. With dropAfterStatements 2, the first two
          // in-scope batches run and the third closes the connection unanswered; with 0, the first
          // one does.
          if (options_.dropAfterStatements >= 0 && statements_ >= options_.dropAfterStatements)
            break;
          if (options_.stallAfterStatements >= 0 &&
              statements_ >= options_.stallAfterStatements) {
            // Stall returns only when the client leaves or the server stops, so this batch is
            // never answered.
            Stall();
            break;
          }
          ++statements_;
        }
        HandleBatch(message);
      } else if (state_ == State::LoggedIn) {
        // After login, any other message type gets an error and the connection stays open; before
        // login, such a message ends the connection.
        HandleUnsupported();
      } else {
        break;  // a TDS 4.2/5.0 login or garbage before the login
      }
    }
  } catch (const ConnectionClosed&) {
  } catch (const std::exception& e) {
    // Malformed input or a failure of this connection ends only this connection.
    std::fprintf(stderr, "connection %u: %s\n", spid_, e.what());
  }
  ::shutdown(fd_, SHUT_RDWR);
}

bool SimConnection::ReadMessage(TdsMessage& message) {
  for (;;) {
    // Messages read ahead by AttentionArrived come first, in arrival order. Next come complete
    // messages still held by the reader, and only then does it block in recv.
    if (!queued_.empty()) {
      message = std::move(queued_.front());
      queued_.pop_front();
      return true;
    }
    if (auto next = reader_.Next()) {
      message = std::move(*next);
      return true;
    }
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // End of stream or a receive error ends Serve's loop normally.
    if (n <= 0) return false;
    reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
}

bool SimConnection::AttentionArrived() {
  for (;;) {
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    // The poll has a zero timeout, so the loop stops as soon as nothing more is waiting. POLLHUP
    // and POLLERR are tested so that the following recv reports the close.
    if (ready <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) break;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) throw ConnectionClosed{};
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      throw ConnectionClosed{};
    }
    reader_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
  }
  bool attention = false;
  // Parses every complete message now buffered. An attention discards what was queued before it,
  // and later messages stay queued for ReadMessage.
  while (auto next = reader_.Next()) {
    if (next->type == tptAttention) {
      attention = true;
      queued_.clear();  // anything sent before the cancel is cancelled with it
    } else {
      queued_.push_back(std::move(*next));
    }
  }
  return attention;
}

void SimConnection::Delay() const {
  if (options_.delayMs <= 0) return;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.delayMs);
  for (;;) {
    // Rounded up so that a sub-millisecond remainder still waits one millisecond instead of
    // spinning at timeout 0. An interrupted poll loops again with the time left.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd stop{stopFd_, POLLIN, 0};
    const int ready = ::poll(&stop, 1, static_cast<int>(left.count()));
    // A readable stopFd_ means the server is stopping.
    if (ready > 0) throw ConnectionClosed{};
    if (ready < 0 && errno != EINTR) throw ConnectionClosed{};
  }
}

void SimConnection::Stall() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe takes precedence over client data.
    if (fds[1].revents) return;
    char buffer[4096];
    // Reads and discards the data so POLLIN clears and poll blocks again. End of stream or a hard
    // error returns.
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return;
    if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return;
  }
}

void SimConnection::SendPackets(std::string_view tokens, bool endOfMessage) {
  const size_t body = packetSize_ - kTdsHeaderSize;
  // All packets in one send: the client gets the whole answer with one wake-up.
  std::string packets;
  packets.reserve(tokens.size() + (tokens.size() / body + 1) * kTdsHeaderSize);
  // The do-while means empty tokens still produce one header-only packet. With body size B, 2.5 B
  // bytes give packets of B, B and 0.5 B. Only the last carries the end-of-message status, and
  // only when endOfMessage is set.
  do {
    const std::string_view part = tokens.substr(0, body);
    tokens.remove_prefix(part.size());
    const bool last = endOfMessage && tokens.empty();
    const size_t length = part.size() + kTdsHeaderSize;
    // Header bytes: type, status, big-endian total length, big-endian spid, packet id (a uint8_t,
    // so it wraps after 255) and a zero byte.
    packets.append({static_cast<char>(tptTabularResult),
                    static_cast<char>(last ? kTdsStatusEndOfMessage : 0),
                    static_cast<char>(length >> 8), static_cast<char>(length & 0xFF),
                    static_cast<char>(spid_ >> 8), static_cast<char>(spid_ & 0xFF),
                    static_cast<char>(packetId_++), 0});
    packets.append(part);
  } while (!tokens.empty());
  size_t sent = 0;
  while (sent < packets.size()) {
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE. A partial send
    // continues from where it stopped.
    const ssize_t n = ::send(fd_, packets.data() + sent, packets.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ConnectionClosed{};
    sent += static_cast<size_t>(n);
  }
}

bool SimConnection::FlushWhole(TdsTokenWriter& writer) {
  const size_t body = packetSize_ - kTdsHeaderSize;
  std::string& buffer = writer.Buffer();
  if (buffer.size() <= body) return true;
  // Example with body size 1000: 2500 bytes send 2000 and keep 500, while exactly 2000 bytes send
  // 1000 and keep 1000. SendMessage therefore always has bytes left for the final packet.
  const size_t whole = (buffer.size() - 1) / body * body;  // keep at least one byte for the end
  SendPackets(std::string_view(buffer).substr(0, whole), false);
  buffer.erase(0, whole);
  // Checked after each flush, so a cancel is noticed between chunks of a long answer.
  return !AttentionArrived();
}

void SimConnection::SendMessage(TdsTokenWriter& writer) {
  SendPackets(writer.Buffer(), true);
  // Cleared so the same writer can build another message.
  writer.Buffer().clear();
}

void SimConnection::SendAttentionAck() {
  TdsTokenWriter w;
  w.Done(tdsDoneAttention, 0, 0);
  SendMessage(w);
}

void SimConnection::Error(TdsTokenWriter& writer, int32_t number, uint8_t severity,
                          const std::string& text) {
  writer.Message(true, number, 1, severity, text, kServerName);
}

void SimConnection::HandlePrelogin(const TdsMessage& message) {
  // The decoded pre-login is discarded; the reply depends only on spid_.
  DecodePrelogin(message.payload);
  Delay();
  state_ = State::Login;
  TdsTokenWriter w;
  w.Buffer() = EncodePreloginReply(spid_);
  SendMessage(w);
}

bool SimConnection::HandleLogin(const TdsMessage& message) {
  const TdsLogin7 login = DecodeLogin7(message.payload);
  Delay();
  TdsTokenWriter w;
  // Clients whose TDS version has a top byte below 0x72 are refused.
  const bool versionOk = (login.tdsVersion >> 24) >= 0x72;
  // loginsAccepted is shared by every connection, so refuseLoginsAfter counts logins across the
  // whole server.
  const bool refused =
      options_.refuseLogins ||
      (options_.refuseLoginsAfter >= 0 && *options_.loginsAccepted >= options_.refuseLoginsAfter);
  const bool accepted = versionOk && !refused && SameUserName(login.userName, options_.user) &&
                        login.password == options_.password;
  std::string database = login.database.empty() ? "master" : login.database;
  if (accepted) {
    try {
      // Each accepted login opens its own SimDatabase on the configured file. If that throws, db_
      // stays null and the login fails with error 4060.
      db_ = std::make_unique<SimDatabase>(options_.databaseFile);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "connection %u: %s\n", spid_, e.what());
      Error(w, 4060, 11,
            "Cannot open database \"" + database + "\" requested by the login. The login failed.");
    }
  } else {
    Error(w, 18456, 14, "Login failed for user '" + login.userName + "'.");
  }
  // A null db_ covers both a refused login and a failed open; returning false makes Serve close
  // the connection.
  if (!db_) {
    w.Done(tdsDoneError, 0, 0);
    SendMessage(w);
    return false;
  }
  // The version is capped at kTdsVersion74 and the packet size clamped to 512 through 32767, with
  // 0 meaning 4096. Both are set before the reply, so the acknowledgement already uses packets of
  // the new size.
  tdsVersion_ = std::min(login.tdsVersion, kTdsVersion74);
  packetSize_ = login.packetSize == 0 ? 4096 : std::clamp<size_t>(login.packetSize, 512, 32767);
  database_ = database;
  w.EnvChangeText(1, database_, "master");
  w.Message(false, 5701, 2, 0, "Changed database context to '" + database_ + "'.", kServerName);
  w.EnvChangeCollation();
  w.EnvChangeText(2, "us_english", "");
  w.Message(false, 5703, 1, 0, "Changed language setting to us_english.", kServerName);
  w.LoginAck(tdsVersion_, "Microsoft SQL Server", kProgramVersion);
  const std::string size = std::to_string(packetSize_);
  w.EnvChangeText(4, size, size);
  w.Done(tdsDoneFinal, 0, 0);
  SendMessage(w);
  // The state change and count come only after the reply is sent, so a failed send leaves the
  // shared count unchanged.
  state_ = State::LoggedIn;
  ++*options_.loginsAccepted;
  return true;
}

void SimConnection::HandleBatch(const TdsMessage& message) {
  const std::vector<SqlStatement> statements =
      SplitSqlBatch(DecodeSqlBatch(message.payload, tdsVersion_));
  // The batch is decoded and split before the delay, then checked for a cancel that arrived during
  // it. If one did, only the acknowledgement is sent and no statement runs.
  Delay();
  if (AttentionArrived()) {
    SendAttentionAck();
    return;
  }
  TdsTokenWriter w;
  // An empty batch still gets one final done token.
  if (statements.empty()) w.Done(tdsDoneFinal, 0, 0);
  for (size_t i = 0; i < statements.size(); ++i) {
    const SqlStatement& st = statements[i];
    // Every statement except the last carries tdsDoneMore.
    const uint16_t more = i + 1 < statements.size() ? tdsDoneMore : 0;
    bool failed = false;
    switch (st.kind) {
      case SqlStatementKind::Select: {
        // The flush callback lets RunSelect send whole packets while rows are written and learn of
        // a cancel. The error callback adds error tokens to the same writer.
        SelectContext context{w, [&] { return FlushWhole(w); },
                              [&](int32_t number, uint8_t severity, const std::string& text) {
                                Error(w, number, severity, text);
                              },
                              database_};
        const SelectOutcome outcome = RunSelect(*db_, st.text, more, context);
        if (outcome == SelectOutcome::Cancelled) {
          // The buffer ends on a whole row, so the token stream stays well formed up to the
          // acknowledgement that closes the interrupted answer.
          w.Done(tdsDoneAttention, 0, 0);
          SendMessage(w);
          return;
        }
        failed = outcome == SelectOutcome::Failed;
        break;
      }
      case SqlStatementKind::Use:
        // USE without a name is answered with a syntax error.
        if (st.useName.empty()) {
          Error(w, 102, 15, "Incorrect syntax near 'USE'.");
          w.Done(tdsDoneError, 0, 0);
          failed = true;
          break;
        }
        // Only the name changes, and the env change reports the new and old names; db_ stays on
        // the same file.
        w.EnvChangeText(1, st.useName, database_);
        database_ = st.useName;
        w.Message(false, 5701, 1, 0, "Changed database context to '" + database_ + "'.",
                  kServerName);
        w.Done(more, 0, 0);
        break;
      // SET is acknowledged without any effect.
      case SqlStatementKind::Set:
        w.Done(more, 0, 0);
        break;
      case SqlStatementKind::Other:
        // Every other statement kind is refused as a write to a read-only database.
        Error(w, 3906, 16,
              "Failed to update database \"" + database_ + "\" because the database is read-only.");
        w.Done(tdsDoneError, 0, 0);
        failed = true;
        break;
    }
    // A failed statement ends the batch, and the statements after it are not run.
    if (failed) break;
  }
  SendMessage(w);
}

void SimConnection::HandleUnsupported() {
  Delay();
  TdsTokenWriter w;
  Error(w, 2812, 16, "Remote procedure calls and bulk loads are not supported by this server.");
  w.Done(tdsDoneError, 0, 0);
  SendMessage(w);
}

}  // namespace tdssim
