// HTML to plain text for signatures and text blocks: line breaks for block elements and
// e-mail style "> " markers for block quotes. 8-bit Windows-1252 text, CR LF line breaks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/vel_htmlparserraw.h"
#include "text/vel_regexpr.h"

class TVelHtmlParser {
 public:
  TVelHtmlParser();
  virtual ~TVelHtmlParser() = default;
  TVelHtmlParser(const TVelHtmlParser&) = delete;
  TVelHtmlParser& operator=(const TVelHtmlParser&) = delete;

  // Empties the text and forgets whether it is HTML.
  virtual void Clear();
  // Clears, then stores Text with every line break (CR, LF, CR LF) made CR LF.
  void SetText(std::string_view text);
  // Whether Text looks like an HTML document; worked out once per text.
  bool IsHtml();
  // Replaces Text by its plain-text rendering; the text then counts as not HTML. Raises
  // std::length_error, leaving Text as it was, when the rendering would grow out of all
  // proportion to the input (hostile nesting of block quotes).
  void Convert();
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
  TVelRegExpr regExpr_;
  THtmlParser parser_;
  std::optional<bool> isHtml_;
};

// The plain text of Html, or Html itself when it is not HTML or cannot be converted. Never raises.
std::string HtmlToText(std::string_view html);
