/*
 * Builds what the server sends back. EncodePreloginReply produces a whole PRELOGIN payload, and
 * TdsTokenWriter appends tokens, little-endian, to one buffer. A token whose body length goes in
 * front (ENVCHANGE, INFO, ERROR, LOGINACK) is first written into a second writer, so the length is
 * known before the body is copied. Values follow the layout ColMetadata announced, as IsPlp,
 * IsVariable and FixedLength decide how Null, Integer, Float, DateTime and Bytes frame each one,
 * so a row must use the same TdsColumn list as its metadata.
 */
#include "protocol/tds_tokens.h"

#include <cstring>

#include "protocol/tds_messages.h"

namespace tdssim {

namespace {

constexpr uint64_t kPlpNull = 0xFFFFFFFFFFFFFFFFull;
constexpr size_t kPlpChunk = 65536;

// Only the nullable forms of each type are used, so each value carries its own length and a NULL
// is sent as length 0 or the variable and PLP null markers.
uint8_t TypeCode(TdsColumnKind kind) {
  switch (kind) {
    case TdsColumnKind::Int1:
    case TdsColumnKind::Int2:
    case TdsColumnKind::Int4:
    case TdsColumnKind::Int8:
      return 0x26;  // INTN
    case TdsColumnKind::Bit:
      return 0x68;  // BITN
    case TdsColumnKind::DateTime:
      return 0x6F;  // DATETIMN
    case TdsColumnKind::Float8:
      return 0x6D;  // FLTN
    case TdsColumnKind::NVarChar:
    case TdsColumnKind::NVarCharMax:
      return 0xE7;  // NVARCHAR
    case TdsColumnKind::VarBinary:
    case TdsColumnKind::VarBinaryMax:
      return 0xA5;  // BIGVARBINARY
  }
  return 0;
}

// The default of 8 covers Int8, DateTime and Float8; the variable and MAX kinds never reach this.
uint8_t FixedLength(TdsColumnKind kind) {
  switch (kind) {
    case TdsColumnKind::Int1:
    case TdsColumnKind::Bit:
      return 1;
    case TdsColumnKind::Int2:
      return 2;
    case TdsColumnKind::Int4:
      return 4;
    default:
      return 8;
  }
}

bool IsPlp(TdsColumnKind kind) {
  return kind == TdsColumnKind::NVarCharMax || kind == TdsColumnKind::VarBinaryMax;
}

bool IsVariable(TdsColumnKind kind) {
  return kind == TdsColumnKind::NVarChar || kind == TdsColumnKind::VarBinary;
}

// Writes the B_VARCHAR/US_VARCHAR body: UTF-16 limited to maxUnits units.
std::string LimitedUtf16(std::string_view utf8, size_t maxUnits) {
  std::string utf16 = Utf8ToUtf16Le(utf8);
  if (utf16.size() > maxUnits * 2) {
    utf16.resize(maxUnits * 2);
    // Never end on the first half of a surrogate pair.
    const auto last = static_cast<uint8_t>(utf16.back());
    // In UTF-16LE the last byte is the high byte of the last unit, and 0xD8 to 0xDB there marks a
    // high surrogate. So if 255 units end on one, 254 are kept.
    if (last >= 0xD8 && last <= 0xDB) utf16.resize(utf16.size() - 2);
  }
  return utf16;
}

// Longest message text: keeps an ERROR or INFO token within its 16-bit length.
constexpr size_t kMaxMessageUnits = 4000;

}  // namespace

std::string EncodePreloginReply(uint16_t threadId) {
  // Options: VERSION, ENCRYPTION (not supported), INSTOPT, THREADID, MARS, then the data.
  const uint8_t tokens[] = {0x00, 0x01, 0x02, 0x03, 0x04};
  const uint16_t lengths[] = {6, 1, 1, 4, 1};
  std::string out;
  // Five 5-byte entries and the 0xFF terminator put the data at byte 26, so the offsets come out
  // as 26, 32, 33, 34 and 38.
  uint16_t offset = sizeof(tokens) * 5 + 1;
  for (size_t i = 0; i < sizeof(tokens); ++i) {
    out.push_back(static_cast<char>(tokens[i]));
    out.push_back(static_cast<char>(offset >> 8));
    out.push_back(static_cast<char>(offset & 0xFF));
    out.push_back(static_cast<char>(lengths[i] >> 8));
    out.push_back(static_cast<char>(lengths[i] & 0xFF));
    offset = static_cast<uint16_t>(offset + lengths[i]);
  }
  out.push_back(static_cast<char>(0xFF));
  const char version[6] = {0x0F, 0x00, 0x07, static_cast<char>(0xD0), 0x00, 0x00};  // 15.0.2000
  out.append(version, sizeof(version));
  out.push_back(0x02);  // ENCRYPT_NOT_SUP
  out.push_back(0x00);  // default instance
  out.push_back(static_cast<char>(threadId >> 8));
  out.push_back(static_cast<char>(threadId & 0xFF));
  // THREADID is four bytes long, so two zero bytes follow the 16-bit id.
  out.append(2, '\0');
  out.push_back(0x00);  // no MARS
  return out;
}

bool TdsFitsColumn(const TdsColumn& column, size_t bytes) {
  // Fixed-length and PLP columns always fit; only NVarChar and VarBinary are checked against
  // maxBytes.
  return !IsVariable(column.kind) || bytes <= column.maxBytes;
}

void TdsTokenWriter::U16(uint16_t v) {
  buffer_.push_back(static_cast<char>(v & 0xFF));
  buffer_.push_back(static_cast<char>(v >> 8));
}

void TdsTokenWriter::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v & 0xFFFF));
  U16(static_cast<uint16_t>(v >> 16));
}

void TdsTokenWriter::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v & 0xFFFFFFFF));
  U32(static_cast<uint32_t>(v >> 32));
}

void TdsTokenWriter::BVarChar(std::string_view utf8) {
  const std::string utf16 = LimitedUtf16(utf8, 255);
  U8(static_cast<uint8_t>(utf16.size() / 2));
  buffer_.append(utf16);
}

void TdsTokenWriter::UsVarChar(std::string_view utf8) {
  const std::string utf16 = LimitedUtf16(utf8, kMaxMessageUnits);
  U16(static_cast<uint16_t>(utf16.size() / 2));
  buffer_.append(utf16);
}

void TdsTokenWriter::EnvChangeText(uint8_t type, std::string_view newValue,
                                   std::string_view oldValue) {
  TdsTokenWriter body;
  body.U8(type);
  body.BVarChar(newValue);
  body.BVarChar(oldValue);
  U8(0xE3);
  // The length counts the type byte and both B_VARCHAR values, new and old.
  U16(static_cast<uint16_t>(body.buffer_.size()));
  buffer_.append(body.buffer_);
}

void TdsTokenWriter::EnvChangeCollation() {
  U8(0xE3);
  // The length is the type byte, the new value's length byte, the collation and the old value's
  // length byte of 0.
  U16(1 + 1 + sizeof(kTdsCollation) + 1);
  U8(7);
  U8(sizeof(kTdsCollation));
  buffer_.append(kTdsCollation, sizeof(kTdsCollation));
  U8(0);
}

void TdsTokenWriter::Message(bool error, int32_t number, uint8_t state, uint8_t severity,
                             std::string_view text, std::string_view serverName,
                             uint32_t lineNumber) {
  TdsTokenWriter body;
  body.U32(static_cast<uint32_t>(number));
  body.U8(state);
  body.U8(severity);
  body.UsVarChar(text);
  body.BVarChar(serverName);
  body.BVarChar("");  // procedure
  body.U32(lineNumber);
  U8(error ? 0xAA : 0xAB);
  // The length counts every field after it, up to the line number.
  U16(static_cast<uint16_t>(body.buffer_.size()));
  buffer_.append(body.buffer_);
}

void TdsTokenWriter::LoginAck(uint32_t tdsVersion, std::string_view programName,
                              uint32_t programVersion) {
  TdsTokenWriter body;
  body.U8(1);  // SQL_TSQL
  // The version goes big-endian here, unlike in LOGIN7.
  for (int shift = 24; shift >= 0; shift -= 8)
    body.U8(static_cast<uint8_t>(tdsVersion >> shift));
  body.BVarChar(programName);
  for (int shift = 24; shift >= 0; shift -= 8)
    body.U8(static_cast<uint8_t>(programVersion >> shift));
  U8(0xAD);
  U16(static_cast<uint16_t>(body.buffer_.size()));
  buffer_.append(body.buffer_);
}

void TdsTokenWriter::Done(uint16_t status, uint16_t curCmd, uint64_t rowCount) {
  U8(0xFD);
  U16(status);
  U16(curCmd);
  // The row count takes eight bytes.
  U64(rowCount);
}

void TdsTokenWriter::ColMetadata(const std::vector<TdsColumn>& columns) {
  U8(0x81);
  U16(static_cast<uint16_t>(columns.size()));
  for (const TdsColumn& c : columns) {
    U32(0);       // user type
    U16(0x0001);  // nullable
    U8(TypeCode(c.kind));
    // 0xFFFF as the maximum length marks a PLP column, whose values Bytes then sends in chunks.
    if (IsPlp(c.kind)) {
      U16(0xFFFF);
    } else if (IsVariable(c.kind)) {
      U16(c.maxBytes);
    } else {
      U8(FixedLength(c.kind));
    }
    // Only the NVarChar kinds carry the collation, between the length and the name.
    if (c.kind == TdsColumnKind::NVarChar || c.kind == TdsColumnKind::NVarCharMax)
      buffer_.append(kTdsCollation, sizeof(kTdsCollation));
    BVarChar(c.name);
  }
}

void TdsTokenWriter::Null(const TdsColumn& column) {
  if (IsPlp(column.kind)) {
    U64(kPlpNull);
  } else if (IsVariable(column.kind)) {
    U16(0xFFFF);
  } else {
    U8(0);
  }
}

// Writes the low bytes of the value little-endian, as many as the column's fixed length. For
// example, 258 in an Int2 column gives 02 02 01.
void TdsTokenWriter::Integer(const TdsColumn& column, int64_t value) {
  const uint8_t length = FixedLength(column.kind);
  U8(length);
  for (uint8_t i = 0; i < length; ++i)
    U8(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i)));
}

void TdsTokenWriter::Float(double value) {
  uint64_t bits = 0;
  static_assert(sizeof bits == sizeof value);
  // memcpy carries the double's bit pattern into an integer that U64 then writes low byte first.
  std::memcpy(&bits, &value, sizeof bits);
  U8(8);
  U64(bits);
}

void TdsTokenWriter::DateTime(int32_t days, uint32_t ticks) {
  U8(8);
  U32(static_cast<uint32_t>(days));
  U32(ticks);
}

void TdsTokenWriter::Bytes(const TdsColumn& column, std::string_view bytes) {
  // The caller is expected to check TdsFitsColumn, because this writes only the 16-bit length and
  // does no check of its own.
  if (!IsPlp(column.kind)) {
    U16(static_cast<uint16_t>(bytes.size()));
    buffer_.append(bytes);
    return;
  }
  U64(bytes.size());
  // Room for the value and its chunk lengths at once, not by doubling on the way.
  buffer_.reserve(buffer_.size() + bytes.size() + (bytes.size() / kPlpChunk + 2) * 4);
  // Example: 150000 bytes go out as chunks of 65536, 65536 and 18928, each after its 4-byte
  // length, with the zero length after the last.
  for (size_t at = 0; at < bytes.size(); at += kPlpChunk) {
    const std::string_view chunk = bytes.substr(at, kPlpChunk);
    U32(static_cast<uint32_t>(chunk.size()));
    buffer_.append(chunk);
  }
  U32(0);  // PLP terminator
}

}  // namespace tdssim
