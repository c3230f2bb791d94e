#include "text/vel_htmlparserraw.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Ends a tag name: whitespace, "/", ">".
bool EndsTagName(char c) {
  return IsSpace(c) || c == '/' || c == '>';
}

// Ends an attribute name: whitespace, "/", "=", ">".
bool EndsAttributeName(char c) {
  return EndsTagName(c) || c == '=';
}

// Ends an unquoted attribute value: whitespace, ">".
bool EndsAttributeValue(char c) {
  return IsSpace(c) || c == '>';
}

bool BeginsAttributeName(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ':' || c == '_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// The Windows-1252 bytes 0x80 to 0x9F by the code point they stand for (0: no character).
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// One character for a numeric reference: the byte below 256, the Windows-1252 byte of a code
// point that has one, "?" otherwise.
char CodePointToCp1252(uint64_t code) {
  if (code < 256) return static_cast<char>(code);
  for (unsigned i = 0; i < 32; ++i) {
    if (kCp1252High[i] == code) return static_cast<char>(0x80 + i);
  }
  return '?';
}

// The number of "#123" or "#x7B"; a space when the digits do not form a number. A reference
// name has at most 14 characters, so the value fits.
char NumericReference(std::string_view name) {
  size_t i = 1;
  unsigned base = 10;
  if (name.size() > 1 && (name[1] == 'x' || name[1] == 'X')) {
    base = 16;
    i = 2;
  }
  if (i >= name.size()) return ' ';
  uint64_t value = 0;
  for (; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && LowerAscii(c) >= 'a' && LowerAscii(c) <= 'f')
      digit = LowerAscii(c) - 'a' + 10;
    else
      return ' ';
    value = value * base + digit;
  }
  return CodePointToCp1252(value);
}

}  // namespace

int TNvpList::Compare(std::string_view a, std::string_view b) const {
  if (caseSensitive_) return a.compare(b);
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = LowerAscii(static_cast<unsigned char>(a[i]));
    const unsigned char cb = LowerAscii(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void TNvpList::Add(std::string name, std::string value) {
  const auto at = std::lower_bound(
      nodes_.begin(), nodes_.end(), name,
      [this](const TNvpNode& node, const std::string& key) { return Compare(node.Name, key) < 0; });
  nodes_.insert(at, TNvpNode{std::move(name), std::move(value)});
}

void TNvpList::Assign(std::vector<TNvpNode>& nodes) {
  // Adding one by one puts a later node in front of an earlier one with the same name.
  std::reverse(nodes.begin(), nodes.end());
  std::stable_sort(nodes.begin(), nodes.end(), [this](const TNvpNode& a, const TNvpNode& b) {
    return Compare(a.Name, b.Name) < 0;
  });
  nodes_.swap(nodes);
  nodes.clear();
}

const TNvpNode* TNvpList::Find(std::string_view name) const {
  size_t low = 0;
  size_t high = nodes_.size();
  size_t previous = SIZE_MAX;
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (mid == previous) break;
    previous = mid;
    const int c = Compare(nodes_[mid].Name, name);
    if (c == 0) return &nodes_[mid];
    if (c < 0)
      low = mid;
    else
      high = mid;
  }
  return nullptr;
}

void THtmlParser::SetSource(std::string_view text) {
  const size_t nul = text.find('\0');
  source_.assign(text.substr(0, nul));
  Restart();
}

void THtmlParser::Restart() {
  position_ = 0;
  partKind_ = THtmlPartKind::None;
  tagName_.clear();
  partText_.clear();
  attributes_.Clear();
}

bool THtmlParser::NextPart() {
  partText_.clear();
  if (!attributes_.Empty()) attributes_.Clear();
  if (position_ >= source_.size()) {
    partKind_ = THtmlPartKind::None;
    return false;
  }
  const std::string_view rest = std::string_view(source_).substr(position_);
  if (rest[0] != '<')
    ReadContent();
  else if (rest.starts_with("<!--"))
    ReadDelimited(THtmlPartKind::Comment, 4, "-->");
  else if (rest.starts_with("<!DOCTYPE"))
    ReadDelimited(THtmlPartKind::DocType, 9, ">");
  else if (rest.starts_with("<![CDATA["))
    ReadDelimited(THtmlPartKind::CData, 9, "]]>");
  else
    ReadTag();
  return true;
}

void THtmlParser::ReadDelimited(THtmlPartKind kind, size_t openLength,
                                std::string_view terminator) {
  partKind_ = kind;
  const size_t start = position_ + openLength;
  const size_t end = source_.find(terminator, start);
  if (end == std::string::npos) {
    partText_.assign(source_, start);
    position_ = source_.size();
  } else {
    partText_.assign(source_, start, end - start);
    position_ = end + terminator.size();
  }
}

void THtmlParser::ReadTag() {
  const size_t n = source_.size();
  const char* s = source_.data();
  size_t p = position_ + 1;
  partKind_ = THtmlPartKind::StartTag;
  if (p < n && s[p] == '/') {
    partKind_ = THtmlPartKind::EndTag;
    ++p;
  }
  // The first character belongs to the name whatever it is.
  const size_t nameStart = p;
  if (p < n) ++p;
  while (p < n && !EndsTagName(s[p]))
    ++p;
  tagName_.assign(s + nameStart, p - nameStart);
  p = ReadAttributes(p);
  if (p < n && s[p] == '/') partKind_ = THtmlPartKind::EmptyTag;
  const size_t close = source_.find('>', p);
  position_ = close == std::string::npos ? n : close + 1;
}

size_t THtmlParser::ReadAttributes(size_t p) {
  const size_t n = source_.size();
  const char* s = source_.data();
  auto skipSpace = [&] {
    while (p < n && IsSpace(s[p]))
      ++p;
  };
  pendingAttributes_.clear();
  for (;;) {
    skipSpace();
    if (p >= n || s[p] == '>' || !BeginsAttributeName(s[p])) break;
    const size_t nameStart = p;
    while (p < n && !EndsAttributeName(s[p]))
      ++p;
    TNvpNode& attr = pendingAttributes_.emplace_back();
    attr.Name.assign(s + nameStart, p - nameStart);
    skipSpace();
    if (p >= n || s[p] != '=') continue;  // no value; this character starts the next name
    ++p;
    skipSpace();
    if (p < n && (s[p] == '"' || s[p] == '\'')) {
      const size_t valueStart = p + 1;
      const size_t close = source_.find(s[p], valueStart);
      const size_t valueEnd = close == std::string::npos ? n : close;
      attr.Value.assign(s + valueStart, valueEnd - valueStart);
      p = close == std::string::npos ? n : close + 1;
    } else {
      const size_t valueStart = p;
      while (p < n && !EndsAttributeValue(s[p]))
        ++p;
      attr.Value.assign(s + valueStart, p - valueStart);
    }
  }
  if (!pendingAttributes_.empty()) attributes_.Assign(pendingAttributes_);
  return p;
}

void THtmlParser::ReadContent() {
  partKind_ = THtmlPartKind::Content;
  const size_t n = source_.size();
  const char* s = source_.data();
  size_t p = position_;
  size_t run = p;
  while (p < n) {
    const char c = s[p];
    if (c == '<') break;
    if (c == '&') {
      partText_.append(s + run, p - run);
      p = ReadReference(p);
      run = p;
      continue;
    }
    ++p;
  }
  partText_.append(s + run, p - run);
  position_ = p;
}

size_t THtmlParser::ReadReference(size_t amp) {
  // The ";" must lie fewer than 16 characters after the "&", even beyond a "<"; otherwise
  // only the "&" is dropped.
  const size_t limit = std::min(source_.size(), amp + 16);
  const void* hit = std::memchr(source_.data() + amp + 1, ';', limit - (amp + 1));
  if (!hit) return amp + 1;
  const size_t semicolon = static_cast<const char*>(hit) - source_.data();
  const std::string_view name(source_.data() + amp + 1, semicolon - amp - 1);
  if (!name.empty() && name[0] == '#') {
    // Control characters other than TAB, LF and CR are dropped, as they are from the text
    // itself: a NUL would cut the plain text short, and XML cannot carry them at all.
    const char c = NumericReference(name);
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 || code == '\t' || code == '\n' || code == '\r') partText_ += c;
  } else if (name == "lt") {
    partText_ += '<';
  } else if (name == "gt") {
    partText_ += '>';
  } else if (name == "amp") {
    partText_ += '&';
  } else if (name == "apos") {
    partText_ += '\'';
  } else if (name == "quot") {
    partText_ += '"';
  } else if (const TNvpNode* entity = entities_.Find(name)) {
    partText_ += entity->Value;
  } else {
    partText_ += name;
  }
  return semicolon + 1;
}
