/*
 * Turns client bytes into values without sockets. TdsMessageReader buffers whatever arrives, cuts
 * it into packets by the header's big-endian length and joins the bodies of one packet type until
 * the end-of-message bit; an attention packet drops the partial message. The payloads then go to
 * DecodePrelogin, DecodeLogin7 or DecodeSqlBatch by message type, and each checks an offset or
 * length with Require before reading through it, throwing ETdsProtocolError otherwise. Text
 * arrives as UTF-16LE and becomes UTF-8 through ICU; Utf8ToUtf16Le converts answers back.
 */
#include "protocol/tds_messages.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <vector>

namespace tdssim {

namespace {

uint16_t ReadU16Le(std::string_view b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) |
                               (static_cast<uint8_t>(b[at + 1]) << 8));
}

uint16_t ReadU16Be(std::string_view b, size_t at) {
  return static_cast<uint16_t>((static_cast<uint8_t>(b[at]) << 8) |
                               static_cast<uint8_t>(b[at + 1]));
}

uint32_t ReadU32Le(std::string_view b, size_t at) {
  return static_cast<uint32_t>(ReadU16Le(b, at)) |
         (static_cast<uint32_t>(ReadU16Le(b, at + 2)) << 16);
}

uint32_t ReadU32Be(std::string_view b, size_t at) {
  return (static_cast<uint32_t>(ReadU16Be(b, at)) << 16) | ReadU16Be(b, at + 2);
}

// Every decoder reports malformed input only through this exception; there is no error return.
void Require(bool condition, const char* what) {
  if (!condition) throw ETdsProtocolError(what);
}

// A string of a LOGIN7 offset table: offset in bytes from the record's start, length in UTF-16
// units.
std::string LoginString(std::string_view record, size_t tableAt, bool obfuscated = false) {
  // Each table entry is four little-endian bytes, a 16-bit offset and then a 16-bit length in
  // UTF-16 units. For example, offset 94 and length 3 cover record bytes 94 to 99.
  const size_t offset = ReadU16Le(record, tableAt);
  const size_t bytes = static_cast<size_t>(ReadU16Le(record, tableAt + 2)) * 2;
  if (bytes == 0) return {};
  // Comparing with record.size() - offset only after offset <= record.size() keeps the check from
  // wrapping around.
  Require(offset <= record.size() && bytes <= record.size() - offset,
          "LOGIN7 string outside the record");
  std::string raw(record.substr(offset, bytes));
  if (obfuscated) {
    // The client swapped the nibbles of every byte and then XORed it with 0xA5.
    for (char& c : raw) {
      // The XOR comes first and the nibble swap second, in the reverse order of the client's
      // steps.
      const auto x = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ 0xA5);
      c = static_cast<char>(static_cast<uint8_t>((x << 4) | (x >> 4)));
    }
  }
  return Utf16LeToUtf8(raw);
}

}  // namespace

// Length and spid are big-endian here, unlike most payload fields.
TdsPacketHeader DecodePacketHeader(std::string_view bytes) {
  Require(bytes.size() >= kTdsHeaderSize, "short TDS packet header");
  TdsPacketHeader h;
  h.type = static_cast<uint8_t>(bytes[0]);
  h.status = static_cast<uint8_t>(bytes[1]);
  h.length = ReadU16Be(bytes, 2);
  h.spid = ReadU16Be(bytes, 4);
  h.packetId = static_cast<uint8_t>(bytes[6]);
  // A length below the header size is rejected, which also means each packet Next handles moves
  // consumed_ forward.
  Require(h.length >= kTdsHeaderSize, "TDS packet length below the header size");
  return h;
}

void TdsMessageReader::Feed(std::string_view bytes) {
  // The consumed prefix is dropped only once it makes up at least half the buffer, so bytes are
  // moved now and then rather than on every call. For example, with 100 bytes buffered and 60
  // consumed, the first 60 are erased before appending.
  if (consumed_ > 0 && consumed_ >= buffer_.size() / 2) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  buffer_.append(bytes);
}

std::optional<TdsMessage> TdsMessageReader::Next() {
  for (;;) {
    const std::string_view rest = std::string_view(buffer_).substr(consumed_);
    // When the buffer does not yet hold a whole packet, nullopt is returned and consumed_ stays
    // put, so the next Feed completes the packet.
    if (rest.size() < kTdsHeaderSize) return std::nullopt;
    const TdsPacketHeader h = DecodePacketHeader(rest);
    if (rest.size() < h.length) return std::nullopt;
    const std::string_view body = rest.substr(kTdsHeaderSize, h.length - kTdsHeaderSize);
    consumed_ += h.length;
    if (consumed_ == buffer_.size()) {
      buffer_.clear();
      consumed_ = 0;
    }
    // An attention is returned at once even in the middle of a message, with an empty payload.
    if (h.type == tptAttention) {
      // An attention interrupts whatever the client was sending.
      inMessage_ = false;
      partial_ = {};
      return TdsMessage{tptAttention, {}};
    }
    if (!inMessage_) {
      partial_ = TdsMessage{h.type, {}};
      inMessage_ = true;
    } else {
      // Packets after the first must keep the message's type; a change throws instead of mixing
      // payloads.
      Require(h.type == partial_.type, "TDS packet type changed inside a message");
    }
    // The size limit is checked before appending, so an oversized message throws once it grows
    // past maxMessageSize_.
    Require(partial_.payload.size() + body.size() <= maxMessageSize_, "TDS message too large");
    partial_.payload.append(body);
    // Without the end-of-message bit the loop goes on to the next packet, so one call may absorb
    // several packets.
    if (h.status & kTdsStatusEndOfMessage) {
      inMessage_ = false;
      TdsMessage done = std::move(partial_);
      partial_ = {};
      return done;
    }
  }
}

TdsPrelogin DecodePrelogin(std::string_view payload) {
  TdsPrelogin result;
  size_t at = 0;
  // Options are 5-byte entries, a token and then big-endian offset and length counted from the
  // payload's start, ended by 0xFF. Unknown tokens are checked for bounds and then skipped.
  for (;;) {
    Require(at < payload.size(), "PRELOGIN option list without terminator");
    const auto token = static_cast<uint8_t>(payload[at]);
    if (token == 0xFF) break;
    Require(payload.size() - at >= 5, "short PRELOGIN option");
    const size_t offset = ReadU16Be(payload, at + 1);
    const size_t length = ReadU16Be(payload, at + 3);
    Require(offset <= payload.size() && length <= payload.size() - offset,
            "PRELOGIN option outside the message");
    const std::string_view data = payload.substr(offset, length);
    switch (token) {
      case 0x00:  // VERSION
        Require(data.size() >= 4, "short PRELOGIN version");
        result.version = ReadU32Be(data, 0);
        break;
      case 0x01:  // ENCRYPTION
        Require(data.size() >= 1, "short PRELOGIN encryption");
        result.encryption = static_cast<uint8_t>(data[0]);
        break;
      case 0x04:  // MARS
        result.mars = !data.empty() && data[0] != 0;
        break;
      default:
        break;
    }
    at += 5;
  }
  return result;
}

TdsLogin7 DecodeLogin7(std::string_view payload) {
  // Fixed part (36 bytes) and the offset table up to the database entry (58 bytes more).
  constexpr size_t kMinimum = 36 + 58;
  Require(payload.size() >= kMinimum, "short LOGIN7 record");
  const uint32_t length = ReadU32Le(payload, 0);
  // The record's own length bounds every string; bytes after it in the payload are ignored.
  Require(length >= kMinimum && length <= payload.size(), "LOGIN7 length does not match");
  // Every string offset is measured from the start of this record, the positions 36 to 68 being
  // its table entries.
  const std::string_view record = payload.substr(0, length);
  TdsLogin7 login;
  login.tdsVersion = ReadU32Le(record, 4);
  login.packetSize = ReadU32Le(record, 8);
  login.optionFlags1 = static_cast<uint8_t>(record[24]);
  login.optionFlags2 = static_cast<uint8_t>(record[25]);
  login.typeFlags = static_cast<uint8_t>(record[26]);
  login.optionFlags3 = static_cast<uint8_t>(record[27]);
  login.hostName = LoginString(record, 36);
  login.userName = LoginString(record, 40);
  login.password = LoginString(record, 44, true);
  login.appName = LoginString(record, 48);
  login.serverName = LoginString(record, 52);
  // 56: extension (feature data), not used here.
  login.libraryName = LoginString(record, 60);
  login.language = LoginString(record, 64);
  login.database = LoginString(record, 68);
  return login;
}

std::string DecodeSqlBatch(std::string_view payload, uint32_t tdsVersion) {
  std::string_view text = payload;
  // The ALL_HEADERS length counts its own four bytes, so a total of 22 puts the text at byte 22;
  // older versions put the text at byte 0.
  if (tdsVersion >= kTdsVersion72) {
    Require(text.size() >= 4, "SQL batch without ALL_HEADERS");
    const uint32_t total = ReadU32Le(text, 0);
    Require(total >= 4 && total <= text.size(), "ALL_HEADERS length does not match");
    text.remove_prefix(total);
  }
  // UTF-16 needs whole two-byte units; an odd count is refused here, not cut.
  Require(text.size() % 2 == 0, "SQL batch text of odd length");
  return Utf16LeToUtf8(text);
}

std::string Utf16LeToUtf8(std::string_view utf16le) {
  // An odd trailing byte would not become a unit.
  std::vector<UChar> units(utf16le.size() / 2);
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = ReadU16Le(utf16le, i * 2);
  if (units.empty()) return {};
  // Each UTF-16 unit gives at most three UTF-8 bytes, and a surrogate pair gives four for its two
  // units, so this size always suffices.
  std::string out(units.size() * 3, '\0');
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &written, units.data(),
                     static_cast<int32_t>(units.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw ETdsProtocolError("text is not UTF-16");
  out.resize(static_cast<size_t>(written));
  return out;
}

std::string Utf8ToUtf16Le(std::string_view utf8) {
  if (utf8.empty()) return {};
  // Each UTF-8 byte gives at most one UTF-16 unit, so size + 1 units always suffices.
  std::vector<UChar> units(utf8.size() + 1);
  int32_t written = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &written, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) throw ETdsProtocolError("text is not UTF-8");
  // Each unit is written low byte first, which is the little-endian order the callers send.
  std::string out(static_cast<size_t>(written) * 2, '\0');
  for (int32_t i = 0; i < written; ++i) {
    out[static_cast<size_t>(i) * 2] = static_cast<char>(units[i] & 0xFF);
    out[static_cast<size_t>(i) * 2 + 1] = static_cast<char>(units[i] >> 8);
  }
  return out;
}

}  // namespace tdssim
