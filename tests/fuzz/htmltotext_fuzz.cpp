// Feeds arbitrary bytes to the HTML tokenizer and the HTML-to-text conversion. The conversion
// must never raise, must return text that is not HTML unchanged, and its plain text must end
// with CR LF, hold no lone CR or LF and no run of spaces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "text/vel_htmlentities.h"
#include "text/vel_htmlparser.h"
#include "text/vel_htmlparserraw.h"

namespace {

void CheckPlainText(std::string_view text) {
  if (text.empty()) return;
  if (!text.ends_with("\r\n")) std::abort();
  if (text.find("  ") != std::string_view::npos) std::abort();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) std::abort();
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses whether the bytes are wrapped into a document that passes the
  // HTML test, so that the renderer sees most inputs.
  const bool wrap = data[0] & 1;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string input = wrap ? "<html>" + std::string(bytes) + "</html>" : std::string(bytes);

  THtmlParser tokenizer;
  tokenizer.Entities() = HtmlEntities();
  tokenizer.SetSource(input);
  size_t parts = 0;
  while (tokenizer.NextPart()) {
    if (++parts > input.size()) std::abort();
  }

  const std::string text = HtmlToText(input);
  TVelHtmlParser parser;
  parser.SetText(input);
  if (!parser.IsHtml()) {
    if (text != input) std::abort();
  } else if (text != input) {
    parser.Convert();
    if (parser.Text() != text) std::abort();
    CheckPlainText(text);
  }
  return 0;
}
