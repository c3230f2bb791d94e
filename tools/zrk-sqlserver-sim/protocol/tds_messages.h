// Decoders of what a TDS 7.x client sends: packet framing, PRELOGIN, LOGIN7 and SQL batches.
// They work on bytes only, so they can be tested and fuzzed without sockets; malformed input
// raises ETdsProtocolError and never reads outside the given buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tdssim {

class ETdsProtocolError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Packet types of the TDS header.
enum TdsPacketType : uint8_t {
  tptSqlBatch = 0x01,
  tptLegacyLogin = 0x02,
  tptRpc = 0x03,
  tptTabularResult = 0x04,
  tptAttention = 0x06,
  tptBulkLoad = 0x07,
  tptTransactionManager = 0x0E,
  tptLogin7 = 0x10,
  tptSspi = 0x11,
  tptPrelogin = 0x12,
};

constexpr size_t kTdsHeaderSize = 8;
constexpr uint8_t kTdsStatusEndOfMessage = 0x01;

// TDS versions as LOGIN7 carries them.
constexpr uint32_t kTdsVersion72 = 0x72090002;
constexpr uint32_t kTdsVersion73A = 0x730A0003;
constexpr uint32_t kTdsVersion73B = 0x730B0003;
constexpr uint32_t kTdsVersion74 = 0x74000004;

struct TdsPacketHeader {
  uint8_t type = 0;
  uint8_t status = 0;
  uint16_t length = 0;  // header included
  uint16_t spid = 0;
  uint8_t packetId = 0;
};

TdsPacketHeader DecodePacketHeader(std::string_view bytes);

// One client message: the payloads of its packets up to the end-of-message packet.
struct TdsMessage {
  uint8_t type = 0;
  std::string payload;
};

// Joins packets into messages. Feed whatever the socket gave; Next returns complete messages.
class TdsMessageReader {
 public:
  explicit TdsMessageReader(size_t maxMessageSize) : maxMessageSize_(maxMessageSize) {}
  void Feed(std::string_view bytes);
  std::optional<TdsMessage> Next();
  bool HasPendingBytes() const { return !buffer_.empty() || !partial_.payload.empty(); }

 private:
  size_t maxMessageSize_;
  std::string buffer_;
  size_t consumed_ = 0;
  TdsMessage partial_;
  bool inMessage_ = false;
};

struct TdsPrelogin {
  uint32_t version = 0;
  std::optional<uint8_t> encryption;
  bool mars = false;
};

TdsPrelogin DecodePrelogin(std::string_view payload);

// LOGIN7 with its strings converted to UTF-8 and the password de-obfuscated.
struct TdsLogin7 {
  uint32_t tdsVersion = 0;
  uint32_t packetSize = 0;
  uint8_t optionFlags1 = 0;
  uint8_t optionFlags2 = 0;
  uint8_t typeFlags = 0;
  uint8_t optionFlags3 = 0;
  std::string hostName;
  std::string userName;
  std::string password;
  std::string appName;
  std::string serverName;
  std::string libraryName;
  std::string language;
  std::string database;
};

TdsLogin7 DecodeLogin7(std::string_view payload);

// The text of a SQL batch as UTF-8; TDS 7.2 and later put ALL_HEADERS in front of it.
std::string DecodeSqlBatch(std::string_view payload, uint32_t tdsVersion);

// UTF-16LE bytes to UTF-8 and back; unpaired surrogates become U+FFFD.
std::string Utf16LeToUtf8(std::string_view utf16le);
std::string Utf8ToUtf16Le(std::string_view utf8);

}  // namespace tdssim
