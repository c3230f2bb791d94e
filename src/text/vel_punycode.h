// International host names in their ASCII form (RFC 3492 Punycode with the "xn--" prefix).
#pragma once

#include <string>
#include <string_view>

class TVelPunyCode {
 public:
  // A host of only "-", ".", digits and ASCII letters comes back unchanged; otherwise every
  // label with another character becomes "xn--" and its EncodeLabel. No case folding or other
  // normalisation.
  static std::u16string EncodeHost(std::u16string_view host);
  // Punycode of the label, each UTF-16 code unit taken as a code point; the label unchanged
  // when it cannot be encoded.
  static std::u16string EncodeLabel(std::u16string_view label);
};
