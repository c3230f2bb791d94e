/*
 * Turns host names into their ASCII form. EncodeHost splits a host at dots and hands each label
 * with a character outside "-", ".", digits and ASCII letters to EncodeLabel, which calls Encode.
 * Encode copies the code units below 0x80 first and adds the "-" delimiter only when both kinds of
 * character occur. It then emits the remaining code points in increasing order as variable-length
 * deltas, adapting the bias after each one. On any uint32_t overflow Encode gives up, and
 * EncodeLabel returns the label as it was.
 */
#include "text/vel_punycode.h"

#include <cstdint>
#include <limits>
#include <optional>

namespace {

constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialBias = 72, kInitialN = 128;
constexpr char16_t kDelimiter = u'-';

// Digit values 0 to 25 become "a" to "z", and 26 to 35 become "0" to "9"; for example, 27 gives
// "1".
char16_t EncodeDigit(uint32_t d) {
  return static_cast<char16_t>(d < 26 ? u'a' + d : u'0' + (d - 26));
}

// Scales delta down (by kDamp on the first call, by half after that), then returns the next bias;
// e.g. delta 700, one point, first time: 700 / 700 = 1, plus 1 / 1 gives 2, and 36 * 2 / (2 + 38)
// = 1.
uint32_t Adapt(uint32_t delta, uint32_t numPoints, bool firstTime) {
  delta = firstTime ? delta / kDamp : delta / 2;
  delta += delta / numPoints;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

std::optional<std::u16string> Encode(std::u16string_view input) {
  constexpr uint32_t kMax = std::numeric_limits<uint32_t>::max();
  std::u16string output;
  for (const char16_t c : input) {
    if (c < 0x80) output.push_back(c);
  }
  const auto basicCount = static_cast<uint32_t>(output.size());
  if (input.size() > kMax / 2) return std::nullopt;
  uint32_t handled = basicCount;
  if (basicCount > 0 && handled < input.size()) output.push_back(kDelimiter);
  uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  while (handled < input.size()) {
    uint32_t m = kMax;
    for (const char16_t c : input) {
      if (c >= n && c < m) m = c;
    }
    // Stops before delta + (m - n) * (handled + 1) would pass the uint32_t range.
    if (m - n > (kMax - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (const char16_t c : input) {
      if (c < n && ++delta == 0) return std::nullopt;
      if (c != n) continue;
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        const uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
        if (q < t) break;
        output.push_back(EncodeDigit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      output.push_back(EncodeDigit(q));
      // The first non-basic code point adapts with the larger kDamp damping.
      bias = Adapt(delta, handled + 1, handled == basicCount);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return output;
}

bool IsPlainHostChar(char16_t c) {
  return c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') ||
         (c >= u'a' && c <= u'z');
}

}  // namespace

std::u16string TVelPunyCode::EncodeLabel(std::u16string_view label) {
  const std::optional<std::u16string> encoded = Encode(label);
  return encoded ? *encoded : std::u16string(label);
}

std::u16string TVelPunyCode::EncodeHost(std::u16string_view host) {
  bool plain = true;
  for (const char16_t c : host)
    plain = plain && IsPlainHostChar(c);
  if (plain) return std::u16string(host);
  std::u16string result;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find(u'.', start);
    const std::u16string_view label = host.substr(
        start, dot == std::u16string_view::npos ? std::u16string_view::npos : dot - start);
    bool plainLabel = true;
    for (const char16_t c : label)
      plainLabel = plainLabel && IsPlainHostChar(c);
    result += plainLabel ? std::u16string(label) : u"xn--" + EncodeLabel(label);
    if (dot == std::u16string_view::npos) break;
    result.push_back(u'.');
    start = dot + 1;
  }
  return result;
}
