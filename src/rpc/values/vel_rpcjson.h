// The JSON-RPC 1.1 form (format 2): request, parameter, record and array forms, and the readers
// of responses and error objects (nlohmann-json underneath).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TVelRpcItem;

// One token of the text: a container start or end, a string (in Windows-1252) or a bare literal
// (number, true, false, null). Values inside an object carry their member name.
struct TVelJsonToken {
  enum TKind : uint8_t { ObjectStart, ObjectEnd, ArrayStart, ArrayEnd, String, Literal };
  TKind Kind;
  std::string Name;
  std::string Text;
};

class TVelJsonReader {
 public:
  // Raises "Failed to parse JSON: ..." for a text that is not JSON.
  explicit TVelJsonReader(std::string_view text);

  bool AtEnd() const { return pos_ >= tokens_.size(); }
  const TVelJsonToken& Current() const { return tokens_[pos_]; }
  void Next() { ++pos_; }
  // Past the current value; a container as a whole.
  void SkipValue();

 private:
  std::vector<TVelJsonToken> tokens_;
  size_t pos_ = 0;
};

class TVelRpcJsonRequest {
 public:
  std::string MethodName;
  std::string Build(std::string_view params) const;
};

class TVelRpcJsonResponse {
 public:
  void Parse(std::string_view text);
  bool IsFault() const { return ErrorCode != 0; }
  int32_t ErrorCode = 0;
  std::string ErrorText;
};

std::string VelJsonSave(const TVelRpcItem& item);
void VelJsonLoad(TVelRpcItem& item, std::string_view text);
