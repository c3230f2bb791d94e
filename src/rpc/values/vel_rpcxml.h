// The XML-RPC form (format 1): method call envelope, parameter, record and array forms, and the
// readers of method responses and faults (expat underneath, entity expansion limited).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TVelRpcItem;

// One event of the document: a start tag, an end tag or a text (already in Windows-1252).
struct TVelXmlEvent {
  enum TKind : uint8_t { Start, End, Text };
  TKind Kind;
  std::string Value;  // tag name or text
};

// A pull reader over the events of a whole document. A malformed document ends at the error, as
// if the document stopped there.
class TVelXmlReader {
 public:
  explicit TVelXmlReader(std::string_view document);

  bool AtEnd() const { return pos_ >= events_.size(); }
  const TVelXmlEvent& Current() const { return events_[pos_]; }
  void Next() { ++pos_; }
  // From a start tag to just after its end tag (or the end of the document).
  void SkipElement();
  // Whether the current event is a start tag of that name (ASCII case-insensitive).
  bool IsStart(std::string_view name) const;

 private:
  std::vector<TVelXmlEvent> events_;
  size_t pos_ = 0;
};

class TVelRpcXmlRequest {
 public:
  std::string MethodName;
  std::string Build(std::string_view params) const;
};

class TVelRpcXmlResponse {
 public:
  // Raises "Failed to parse XML: Invalid method response." for a document that is neither a
  // result nor a fault.
  void Parse(std::string_view document);
  bool IsFault() const { return FaultCode != 0; }
  int32_t FaultCode = 0;
  std::string FaultString;
};

std::string VelXmlSave(const TVelRpcItem& item);
void VelXmlLoad(TVelRpcItem& item, std::string_view document);
