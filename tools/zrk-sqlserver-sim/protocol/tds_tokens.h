// Encoders of the server's answer: the PRELOGIN reply and the token stream of a tabular result
// (ENVCHANGE, INFO, ERROR, LOGINACK, COLMETADATA, ROW, DONE), for TDS 7.2 and later.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tdssim {

// The column types this server sends; MAX forms travel as partially length-prefixed data.
enum class TdsColumnKind {
  Int1,
  Int2,
  Int4,
  Int8,
  Bit,
  DateTime,
  Float8,
  NVarChar,
  NVarCharMax,
  VarBinary,
  VarBinaryMax
};

struct TdsColumn {
  std::string name;  // UTF-8
  TdsColumnKind kind = TdsColumnKind::Int4;
  uint16_t maxBytes = 0;  // NVarChar and VarBinary: the declared length in bytes
};

// DONE status bits and the command numbers the server reports.
enum TdsDoneStatus : uint16_t {
  tdsDoneFinal = 0x00,
  tdsDoneMore = 0x01,
  tdsDoneError = 0x02,
  tdsDoneCount = 0x10,
  tdsDoneAttention = 0x20
};
constexpr uint16_t kTdsCurCmdSelect = 0xC1;

// Collation Latin1_General_CI_AS, as a server with US English defaults reports it.
inline constexpr char kTdsCollation[5] = {0x09, 0x04, static_cast<char>(0xD0), 0x00, 0x34};

std::string EncodePreloginReply(uint16_t threadId);

// Appends tokens to one buffer; the caller frames the buffer into packets.
class TdsTokenWriter {
 public:
  std::string& Buffer() { return buffer_; }

  void EnvChangeText(uint8_t type, std::string_view newValue, std::string_view oldValue);
  void EnvChangeCollation();
  // INFO (class below 11) and ERROR share one layout.
  void Message(bool error, int32_t number, uint8_t state, uint8_t severity, std::string_view text,
               std::string_view serverName, uint32_t lineNumber = 1);
  void LoginAck(uint32_t tdsVersion, std::string_view programName, uint32_t programVersion);
  void Done(uint16_t status, uint16_t curCmd, uint64_t rowCount);

  void ColMetadata(const std::vector<TdsColumn>& columns);
  void RowStart() { buffer_.push_back(static_cast<char>(0xD1)); }
  void Null(const TdsColumn& column);
  void Integer(const TdsColumn& column, int64_t value);  // Int*, Bit
  void Float(double value);
  // Days since 1900-01-01 and 1/300 seconds since midnight.
  void DateTime(int32_t days, uint32_t ticks);
  // NVarChar* take UTF-16LE bytes, VarBinary* raw bytes.
  void Bytes(const TdsColumn& column, std::string_view bytes);

  void U8(uint8_t v) { buffer_.push_back(static_cast<char>(v)); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  // Length-prefixed UTF-16: one byte (B_VARCHAR) or two bytes (US_VARCHAR) of character count;
  // longer texts are cut (names at 255, messages at 4000 characters).
  void BVarChar(std::string_view utf8);
  void UsVarChar(std::string_view utf8);

 private:
  std::string buffer_;
};

// Bytes of a value of the NVarChar or VarBinary column that fit its declared length.
bool TdsFitsColumn(const TdsColumn& column, size_t bytes);

}  // namespace tdssim
