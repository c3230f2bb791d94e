// A small tolerant HTML tokenizer: splits a text into comments, doctypes, tags, content and
// CDATA parts, resolving character references in content. 8-bit Windows-1252 text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct TNvpNode {
  std::string Name;
  std::string Value;
};

using TAttr = TNvpNode;

// Name/value pairs kept sorted by name. Whether names compare case-sensitively (bytes) or
// ASCII-case-insensitively is fixed at creation.
class TNvpList {
 public:
  explicit TNvpList(bool caseSensitive) : caseSensitive_(caseSensitive) {}

  bool CaseSensitive() const { return caseSensitive_; }
  size_t Count() const { return nodes_.size(); }
  bool Empty() const { return nodes_.empty(); }
  const TNvpNode& operator[](size_t index) const { return nodes_[index]; }
  std::vector<TNvpNode>::const_iterator begin() const { return nodes_.begin(); }
  std::vector<TNvpNode>::const_iterator end() const { return nodes_.end(); }

  // Inserts in front of the nodes with an equal name, after every smaller one.
  void Add(std::string name, std::string value);
  // Replaces the content by nodes in the order they were met; the result is the same as adding
  // them one by one, in O(n log n). Nodes receives the previous content, emptied, for reuse.
  void Assign(std::vector<TNvpNode>& nodes);
  void Clear() { nodes_.clear(); }
  // Binary search; nullptr when the name is not in the list.
  const TNvpNode* Find(std::string_view name) const;
  int Compare(std::string_view a, std::string_view b) const;

 private:
  bool caseSensitive_;
  std::vector<TNvpNode> nodes_;
};

// The attributes of one tag; names are case-insensitive.
class TAttrList : public TNvpList {
 public:
  TAttrList() : TNvpList(false) {}
};

enum class THtmlPartKind { None, Comment, DocType, StartTag, EmptyTag, EndTag, Content, CData };

class THtmlParser {
 public:
  THtmlParser() = default;

  // Copies Text up to its first NUL and restarts.
  void SetSource(std::string_view text);
  // Back to the beginning; the current part is cleared.
  void Restart();
  // Reads the next part; false at the end of the text.
  bool NextPart();

  THtmlPartKind PartKind() const { return partKind_; }
  // The name as written in the most recent tag; parts that are not tags leave it unchanged.
  const std::string& TagName() const { return tagName_; }
  // The text of a content (references resolved), CDATA, comment or doctype part.
  const std::string& PartText() const { return partText_; }
  const TAttrList& Attributes() const { return attributes_; }
  // Named references resolved in content; case-sensitive.
  TNvpList& Entities() { return entities_; }
  const TNvpList& Entities() const { return entities_; }

 private:
  // A comment, doctype or CDATA part: its text runs from after the opening of openLength
  // characters to the terminator, or to the end of the input when the terminator is missing.
  void ReadDelimited(THtmlPartKind kind, size_t openLength, std::string_view terminator);
  void ReadTag();
  size_t ReadAttributes(size_t p);
  void ReadContent();
  // At "&": appends the reference's character(s) to the part text and returns where to go on.
  size_t ReadReference(size_t amp);

  std::string source_;
  size_t position_ = 0;
  THtmlPartKind partKind_ = THtmlPartKind::None;
  std::string tagName_;
  std::string partText_;
  TAttrList attributes_;
  std::vector<TNvpNode> pendingAttributes_;
  TNvpList entities_{true};
};
