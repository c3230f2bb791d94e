// The frame header of the RPCP transport: one escaped line in front of every request and response
// body. The same class serves the client and the simulator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TVelRpcpHeader {
 public:
  // Command values.
  static constexpr uint8_t cmdDownload = 1;
  static constexpr uint8_t cmdUpload = 2;
  static constexpr uint8_t cmdCall = 3;
  static constexpr uint8_t cmdResponse = 4;

  // Each string travels behind one length byte.
  static constexpr size_t MaxStringLength = 255;
  // The header before escaping is this many bytes plus the six string lengths.
  static constexpr size_t FixedSize = 28;

  std::string Version;
  uint8_t Command = 0;
  bool Compressed = false;
  bool KeepAlive = false;
  int32_t ContentLength = 0;
  int32_t Status = 0;
  std::string Message;
  std::string Method;
  std::string FileName;
  std::string Username;
  std::string Password;
  std::string Client;
  int32_t Timeout = 0;

  TVelRpcpHeader() { Clear(); }
  virtual ~TVelRpcpHeader() = default;
  TVelRpcpHeader(const TVelRpcpHeader&) = default;
  TVelRpcpHeader& operator=(const TVelRpcpHeader&) = default;

  virtual void Clear();

  // The escaped line without its terminating line feed. False, leaving line empty, when a string
  // is longer than MaxStringLength or Version is not three bytes long.
  bool Encode(std::string& line) const;
  // Reads an escaped line without its terminator. On failure the header is left cleared.
  bool Decode(std::string_view line);

  friend bool operator==(const TVelRpcpHeader&, const TVelRpcpHeader&) = default;
};

// The escaping of the header line: line feed becomes backslash "n", backslash becomes two
// backslashes; every other byte passes unchanged.
std::string RpcpEscape(std::string_view raw);
// The reverse: a backslash takes the next byte literally, except that backslash "n" is a line
// feed; a lone backslash at the end is dropped.
std::string RpcpUnescape(std::string_view line);
