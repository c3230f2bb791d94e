/*
 * Turns HTML text into plain text with CR LF line breaks, and leaves input that is not recognised
 * as HTML as it is. TVelHtmlParser stores the text with its line ends changed to CR LF. IsHtml
 * tests the start of that text with a regular expression and caches the answer. Convert filters
 * characters, feeds each part from the raw parser to TRenderer, which turns tags into line breaks
 * and "> " quote prefixes, then tidies the rendering with CleanLines. HtmlToText calls these in
 * order.
 */
#include "text/vel_htmlparser.h"

#include <algorithm>
#include <stdexcept>

#include "text/vel_htmlentities.h"

namespace {

constexpr size_t kHtmlTestLength = 16384;

// The rendering may be larger than the input only by line breaks and quote markers; beyond
// this it is the product of hostile nesting and would exhaust memory.
constexpr size_t kOutputFactor = 64;
// Example: a 1000-byte input may render to 64000 + 1048576 = 1112576 bytes before the renderer
// throws.
constexpr size_t kOutputAllowance = 1 << 20;

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool ContainsIgnoreCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [](char a, char b) { return LowerAscii(a) == LowerAscii(b); }) != text.end();
}

bool SameIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

// What the most recent tag means for the rendering.
enum class TTagRole { Other, BlockQuote, LineBreak, Cell, Block, Hidden };

TTagRole RoleOfTag(std::string_view name) {
  struct TRole {
    std::string_view name;
    TTagRole role;
  };
  static constexpr TRole kRoles[] = {
      {"blockquote", TTagRole::BlockQuote},
      {"br", TTagRole::LineBreak},
      {"tr", TTagRole::LineBreak},
      {"td", TTagRole::Cell},
      {"th", TTagRole::Cell},
      {"script", TTagRole::Hidden},
      {"style", TTagRole::Hidden},
      {"title", TTagRole::Hidden},
      {"meta", TTagRole::Hidden},
      {"address", TTagRole::Block},
      {"center", TTagRole::Block},
      {"del", TTagRole::Block},
      {"dir", TTagRole::Block},
      {"div", TTagRole::Block},
      {"dl", TTagRole::Block},
      {"fieldset", TTagRole::Block},
      {"form", TTagRole::Block},
      {"h1", TTagRole::Block},
      {"h2", TTagRole::Block},
      {"h3", TTagRole::Block},
      {"h4", TTagRole::Block},
      {"h5", TTagRole::Block},
      {"h6", TTagRole::Block},
      {"hr", TTagRole::Block},
      {"ins", TTagRole::Block},
      {"isindex", TTagRole::Block},
      {"menu", TTagRole::Block},
      {"noframes", TTagRole::Block},
      {"noscript", TTagRole::Block},
      {"ol", TTagRole::Block},
      {"p", TTagRole::Block},
      {"pre", TTagRole::Block},
      {"table", TTagRole::Block},
      {"ul", TTagRole::Block},
  };
  constexpr size_t kLongest = 10;  // "blockquote"
  // Names longer than the longest table entry cannot match, so they are rejected before being
  // copied into the fixed buffer.
  if (name.empty() || name.size() > kLongest) return TTagRole::Other;
  char lower[kLongest];
  for (size_t i = 0; i < name.size(); ++i)
    lower[i] = LowerAscii(name[i]);
  const std::string_view key(lower, name.size());
  for (const TRole& r : kRoles) {
    if (r.name == key) return r.role;
  }
  return TTagRole::Other;
}

// Controls other than TAB, LF and CR go; a no-break space becomes a space.
void FilterCharacters(std::string& text) {
  // Example: TAB is kept, a NUL byte is dropped, and 0xA0 is written as a space.
  auto kept = [](unsigned char c) { return c >= 32 ? c != 0xA0 : c == 9 || c == 10 || c == 13; };
  char* const data = text.data();
  const size_t n = text.size();
  size_t r = 0;
  while (r < n && kept(static_cast<unsigned char>(data[r])))
    ++r;
  // The leading run needs no change. From the first byte that does, bytes are compacted in place,
  // and w never passes r.
  size_t w = r;
  for (; r < n; ++r) {
    const auto c = static_cast<unsigned char>(data[r]);
    if (kept(c))
      data[w++] = static_cast<char>(c);
    else if (c == 0xA0)
      data[w++] = ' ';
  }
  text.resize(w);
}

class TRenderer {
 public:
  explicit TRenderer(size_t inputSize) : limit_(inputSize * kOutputFactor + kOutputAllowance) {
    out_.reserve(inputSize + inputSize / 4);
  }

  void Part(const THtmlParser& parser) {
    const THtmlPartKind kind = parser.PartKind();
    switch (kind) {
      case THtmlPartKind::StartTag:
      case THtmlPartKind::EmptyTag:
        // role_ holds the role of the latest tag of either kind until the next tag arrives.
        // Content parts are dropped while it is Hidden.
        role_ = RoleOfTag(parser.TagName());
        if (role_ == TTagRole::BlockQuote) {
          out_ += "> ";
          // The marker goes onto the current line and into prefix_, which NewLine repeats at the
          // start of every following line.
          prefix_ += "> ";
        } else if (role_ == TTagRole::LineBreak) {
          NewLine();
        }
        break;
      case THtmlPartKind::EndTag:
        role_ = RoleOfTag(parser.TagName());
        if (role_ == TTagRole::BlockQuote) {
          // Drops one level. With an empty prefix, as after an unmatched end tag, nothing is
          // removed.
          prefix_.erase(0, 2);
          NewLine();
        } else if (role_ == TTagRole::Cell) {
          NewLine();
        } else if (role_ == TTagRole::Block) {
          NewLine();
          // Two breaks leave a line holding only the prefix, and TLineCleaner treats that as a
          // marker line.
          NewLine();
        }
        break;
      case THtmlPartKind::Content:
      case THtmlPartKind::CData:
        if (role_ != TTagRole::Hidden) Content(parser.PartText());
        break;
      default:
        break;
    }
    if (out_.size() > limit_) throw std::length_error("HTML rendering exceeds its size limit");
  }

  std::string& Output() { return out_; }

 private:
  void NewLine() {
    out_ += "\r\n";
    out_ += prefix_;
  }

  void Content(std::string_view text) {
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
      ++first;
    while (last > first && IsBlank(text[last - 1]))
      --last;
    // Text made only of blanks adds nothing. Other text is trimmed and followed by one space that
    // separates it from the next part.
    if (first == last) return;
    text = text.substr(first, last - first);
    for (;;) {
      const size_t br = text.find("\r\n");
      if (br == std::string_view::npos) break;
      out_.append(text.substr(0, br));
      NewLine();
      // Checked inside the loop as well, because each break repeats the whole prefix and one part
      // can hold many breaks.
      if (out_.size() > limit_) throw std::length_error("HTML rendering exceeds its size limit");
      text.remove_prefix(br + 2);
    }
    out_.append(text);
    out_ += ' ';
  }

  size_t limit_;
  std::string out_;
  std::string prefix_;
  TTagRole role_ = TTagRole::Other;
};

// Writes the lines of Rendered into Result: no marker lines (only ">" and spaces) at the start
// or end, of several between two text lines only the one with the fewest markers, trailing
// blanks gone where a line ends with a space, runs of spaces folded, each line ended by CR LF.
class TLineCleaner {
 public:
  explicit TLineCleaner(std::string& result) : result_(result) {}

  void Line(std::string_view line) {
    bool marker = true;
    // level counts the '>' signs before the first character that is neither '>' nor a space. An
    // empty line is a marker line of level 0.
    size_t level = 0;
    for (const char c : line) {
      if (c == '>')
        ++level;
      else if (c != ' ') {
        marker = false;
        break;
      }
    }
    // Only a line ending in a space is trimmed, and then all its trailing blanks go: "a\t "
    // becomes "a", while "a\t" stays.
    if (!line.empty() && line.back() == ' ') {
      while (!line.empty() && IsBlank(line.back()))
        line.remove_suffix(1);
    }
    if (!marker) {
      if (hasPending_) Emit(pending_);
      hasPending_ = false;
      Emit(line);
      anyText_ = true;
      return;
    }
    // A marker line right after a text line stays for now; a following one replaces it only
    // with fewer markers. Marker lines before the first text line go.
    if (!anyText_) return;
    // Example: after a text line, "> > " then "> " leaves "> " pending, and it is written before
    // the next text line. A line still pending at the end is never written. pending_ views the
    // rendered text, which outlives the cleaner.
    if (!hasPending_ || level < pendingLevel_) {
      pending_ = line;
      pendingLevel_ = level;
      hasPending_ = true;
    }
  }

 private:
  void Emit(std::string_view line) {
    for (;;) {
      const size_t run = line.find("  ");
      if (run == std::string_view::npos) break;
      // A run of two or more spaces keeps only its first space: "a   b" becomes "a b".
      size_t next = run + 2;
      while (next < line.size() && line[next] == ' ')
        ++next;
      result_.append(line.substr(0, run + 1));
      line.remove_prefix(next);
    }
    result_.append(line);
    result_ += "\r\n";
  }

  std::string& result_;
  bool anyText_ = false;
  bool hasPending_ = false;
  std::string_view pending_;
  size_t pendingLevel_ = 0;
};

void CleanLines(std::string_view rendered, std::string& result) {
  result.clear();
  result.reserve(rendered.size());
  TLineCleaner cleaner(result);
  size_t start = 0;
  const size_t n = rendered.size();
  while (start < n) {
    size_t p = start;
    while (p < n && rendered[p] != '\r' && rendered[p] != '\n')
      ++p;
    cleaner.Line(rendered.substr(start, p - start));
    // CR LF ends a line as one break; a lone CR or a lone LF is one break each.
    if (p < n && rendered[p] == '\r' && p + 1 < n && rendered[p + 1] == '\n')
      start = p + 2;
    else
      start = p + 1;
  }
}

}  // namespace

TVelHtmlParser::TVelHtmlParser() {
  regExpr_.SetOption(TVelRegExprOption::CaseInsensitive, true);
  regExpr_.SetOption(TVelRegExprOption::MultiLine, true);
  regExpr_.SetOption(TVelRegExprOption::DotAll, true);
  // Group 1 holds the tag word. The comment alternative leaves it empty, and IsHtml uses that to
  // tell the two cases apart.
  regExpr_.SetPattern("^<(\\?xml|!doctype|html|head|body)[^>]*>|^(<!--)");
}

void TVelHtmlParser::Clear() {
  text_.clear();
  isHtml_.reset();
}

void TVelHtmlParser::SetText(std::string_view text) {
  Clear();
  text_.reserve(text.size() + text.size() / 16);
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    text_.append(text.substr(start, i - start));
    text_ += "\r\n";
    // A CR LF pair counts as one break: "a\nb\r\nc\rd" becomes a, b, c and d joined by CR LF.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  text_.append(text.substr(start));
}

bool TVelHtmlParser::IsHtml() {
  // The answer stays cached until SetText or Clear resets it, or Convert sets it to false.
  if (isHtml_) return *isHtml_;
  std::string_view head = std::string_view(text_).substr(0, kHtmlTestLength);
  while (!head.empty() && IsBlank(head.front()))
    head.remove_prefix(1);
  bool result = false;
  if (regExpr_.Match(head)) {
    const std::string word = regExpr_.Group(1);
    // Only a document that opens with a comment takes this branch. It counts as HTML when a
    // comment close appears anywhere in the text, not only in the tested head.
    if (word.empty()) {
      result = text_.find("-->") != std::string::npos;  // the "<!--" alternative
    } else if (SameIgnoreCase(word, "!doctype") || SameIgnoreCase(word, "?xml")) {
      result = true;
    } else {
      // Example: a head starting with "<body class=x>" needs "</body>", in any case, somewhere in
      // the whole text.
      result = ContainsIgnoreCase(text_, "</" + word + ">");
    }
  }
  isHtml_ = result;
  return result;
}

void TVelHtmlParser::Convert() {
  // Work on a copy so that Text stays as it was when the conversion gives up.
  std::string source = text_;
  FilterCharacters(source);

  parser_.Entities() = HtmlEntities();
  parser_.SetSource(source);
  TRenderer renderer(source.size());
  while (parser_.NextPart())
    renderer.Part(parser_);
  // The parser's source is reset before source is reused as the output of CleanLines.
  parser_.SetSource({});

  CleanLines(renderer.Output(), source);
  text_.swap(source);
  // The result is plain text, so a later IsHtml answers false without testing again.
  isHtml_ = false;
}

std::string HtmlToText(std::string_view html) {
  if (html.empty()) return {};
  try {
    TVelHtmlParser parser;
    parser.SetText(html);
    if (!parser.IsHtml()) return std::string(html);
    parser.Convert();
    return parser.Text();
  } catch (...) {
    return std::string(html);
  }
}
