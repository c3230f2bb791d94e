/*
 * Turns a TVelRpcpHeader into one escaped line and back. Encode writes a fixed little-endian
 * layout and then escapes it; Decode unescapes the line and reads the same layout through
 * THeaderReader. Every field of the layout has to match, or the header is cleared. RpcpEscape
 * removes every line feed and backslash from the raw bytes, so the header always travels as a
 * single line.
 */
#include "rpc/client/vel_rpcpheader.h"

#include <array>

namespace {

constexpr std::string_view kMagic = "RPCP";
constexpr std::string_view kVersion = "1.0";

// Writes the low byte first, so 0x01020304 becomes the bytes 04 03 02 01. Negative values keep
// their two's-complement bits through the unsigned cast.
void PutInt32(std::string& out, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// Reads the unescaped layout front to back; every read fails once the data runs out.
class THeaderReader {
 public:
  explicit THeaderReader(std::string_view data) : data_(data) {}

  bool Byte(uint8_t& value) {
    // pos_ never passes data_.size(), so the subtractions in Int32 and Bytes cannot wrap.
    if (pos_ >= data_.size()) return false;
    value = static_cast<uint8_t>(data_[pos_++]);
    return true;
  }
  bool Int32(int32_t& value) {
    if (data_.size() - pos_ < 4) return false;
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
      bits |= static_cast<uint32_t>(static_cast<uint8_t>(data_[pos_ + i])) << (8 * i);
    value = static_cast<int32_t>(bits);
    pos_ += 4;
    return true;
  }
  bool Bytes(size_t count, std::string& value) {
    if (data_.size() - pos_ < count) return false;
    value.assign(data_.substr(pos_, count));
    pos_ += count;
    return true;
  }
  bool ShortString(std::string& value) {
    uint8_t length = 0;
    // Reads a length byte and then that many bytes, so one string is 0 to 255 bytes long.
    return Byte(length) && Bytes(length, value);
  }

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

// Only A-Z are folded, so the magic "rpcp" is accepted and every other byte must match exactly.
bool SameAsciiNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

void TVelRpcpHeader::Clear() {
  Version = kVersion;
  Command = 0;
  Compressed = false;
  KeepAlive = false;
  ContentLength = 0;
  Status = 0;
  Message.clear();
  Method.clear();
  FileName.clear();
  Username.clear();
  Password.clear();
  Client.clear();
  Timeout = 60000;
}

bool TVelRpcpHeader::Encode(std::string& line) const {
  line.clear();
  const std::array<const std::string*, 6> strings = {&Message,  &Method,   &FileName,
                                                     &Username, &Password, &Client};
  // 28 fixed bytes: magic 4, version 3, command, compressed and keep-alive 1 each, ContentLength
  // 4, Status 4, six length bytes, Timeout 4.
  size_t size = FixedSize;
  for (const std::string* s : strings) {
    // A string longer than 255 bytes cannot fit behind its single length byte.
    if (s->size() > MaxStringLength) return false;
    size += s->size();
  }
  // Decode reads exactly three version bytes, so any other Version length would shift every later
  // field.
  if (Version.size() != kVersion.size()) return false;

  std::string raw;
  raw.reserve(size);
  raw.append(kMagic);
  raw.append(Version);
  raw.push_back(static_cast<char>(Command));
  raw.push_back(Compressed ? 1 : 0);
  raw.push_back(KeepAlive ? 1 : 0);
  PutInt32(raw, ContentLength);
  PutInt32(raw, Status);
  for (const std::string* s : strings) {
    // The size check above keeps this value in the 0 to 255 range of one byte.
    raw.push_back(static_cast<char>(s->size()));
    raw.append(*s);
  }
  PutInt32(raw, Timeout);
  line = RpcpEscape(raw);
  return true;
}

bool TVelRpcpHeader::Decode(std::string_view line) {
  Clear();
  const std::string raw = RpcpUnescape(line);
  THeaderReader reader(raw);
  std::string magic;
  std::string version;
  uint8_t command = 0, compressed = 0, keepAlive = 0;
  // The reads fill ContentLength, Status, the strings and Timeout directly, in the same order
  // Encode wrote them. Any bytes left after Timeout are not read.
  const bool ok =
      reader.Bytes(kMagic.size(), magic) && SameAsciiNoCase(magic, kMagic) &&
      reader.Bytes(kVersion.size(), version) && version == kVersion && reader.Byte(command) &&
      reader.Byte(compressed) && reader.Byte(keepAlive) && reader.Int32(ContentLength) &&
      reader.Int32(Status) && reader.ShortString(Message) && reader.ShortString(Method) &&
      reader.ShortString(FileName) && reader.ShortString(Username) &&
      reader.ShortString(Password) && reader.ShortString(Client) && reader.Int32(Timeout);
  if (!ok) {
    // The reads that already succeeded have written into the fields, so the header is cleared
    // again to keep it from holding half a decode.
    Clear();
    return false;
  }
  Version = version;
  Command = command;
  Compressed = compressed != 0;
  KeepAlive = keepAlive != 0;
  return true;
}

std::string RpcpEscape(std::string_view raw) {
  std::string line;
  // Leaves an eighth of the size as room for the extra backslashes.
  line.reserve(raw.size() + raw.size() / 8);
  for (const char c : raw) {
    if (c == '\n') {
      line.append("\\n");
    } else if (c == '\\') {
      line.append("\\\\");
    } else {
      line.push_back(c);
    }
  }
  return line;
}

std::string RpcpUnescape(std::string_view line) {
  // The common case without a backslash is copied as it is.
  if (line.find('\\') == std::string_view::npos) return std::string(line);
  std::string raw;
  raw.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '\\') {
      raw.push_back(line[i]);
    } else if (i + 1 < line.size()) {
      ++i;
      // "a\\nb" gives a, a line feed and b; "\\\\" gives one backslash.
      raw.push_back(line[i] == 'n' ? '\n' : line[i]);
    }
  }
  return raw;
}
