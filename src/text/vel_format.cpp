#include "text/vel_format.h"

#include <charconv>
#include <optional>

namespace {

constexpr int kMaxWidth = 1024;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads a decimal number at pos; nullopt when there is none or it exceeds kMaxWidth.
// A number that is too large still advances pos, so that the caller can give up cleanly.
std::optional<int> ReadNumber(std::string_view p, size_t& pos, bool& tooLarge) {
  if (pos >= p.size() || !IsDigit(p[pos])) return std::nullopt;
  int value = 0;
  while (pos < p.size() && IsDigit(p[pos])) {
    if (value <= kMaxWidth) value = value * 10 + (p[pos] - '0');
    ++pos;
  }
  if (value > kMaxWidth) tooLarge = true;
  return value;
}

struct Specifier {
  std::optional<int> index;
  bool leftAlign = false;
  std::optional<int> width;
  std::optional<int> precision;
  char type = 0;
};

// Parses the specifier after the "%" at start; returns the position after it, or nullopt when
// the text there is no complete specifier this formatter fills.
std::optional<size_t> ParseSpecifier(std::string_view p, size_t start, Specifier& specifier) {
  size_t pos = start + 1;
  bool tooLarge = false;
  std::optional<int> number = ReadNumber(p, pos, tooLarge);
  if (number && pos < p.size() && p[pos] == ':') {
    specifier.index = number;
    ++pos;
    number.reset();
  }
  if (!number) {
    if (pos < p.size() && p[pos] == '-') {
      specifier.leftAlign = true;
      ++pos;
    }
    number = ReadNumber(p, pos, tooLarge);
  }
  specifier.width = number;
  if (pos < p.size() && p[pos] == '.') {
    ++pos;
    specifier.precision = ReadNumber(p, pos, tooLarge);
    if (!specifier.precision) return std::nullopt;
  }
  if (tooLarge || pos >= p.size()) return std::nullopt;
  const char type = p[pos];
  if (type != 's' && type != 'S' && type != 'd' && type != 'D') return std::nullopt;
  specifier.type = static_cast<char>(type | 0x20);
  return pos + 1;
}

std::string FormatNumber(int64_t value, const Specifier& specifier) {
  char digits[24];
  // Through the unsigned magnitude, so that the smallest value is no overflow.
  const uint64_t magnitude =
      value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
  const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
  std::string text = value < 0 ? "-" : "";
  const auto count = static_cast<int>(end - digits);
  if (specifier.precision && *specifier.precision > count)
    text.append(*specifier.precision - count, '0');
  text.append(digits, end);
  return text;
}

void AppendPadded(std::string& out, std::string_view text, const Specifier& specifier) {
  const size_t width = specifier.width ? static_cast<size_t>(*specifier.width) : 0;
  const size_t pad = width > text.size() ? width - text.size() : 0;
  if (!specifier.leftAlign) out.append(pad, ' ');
  out.append(text);
  if (specifier.leftAlign) out.append(pad, ' ');
}

}  // namespace

std::string VelFormat(std::string_view pattern, std::initializer_list<TVelFormatArg> args) {
  std::string out;
  out.reserve(pattern.size() + 16 * args.size());
  size_t next = 0;  // the argument of the next specifier without an index
  size_t pos = 0;
  while (pos < pattern.size()) {
    const size_t percent = pattern.find('%', pos);
    if (percent == std::string_view::npos) {
      out.append(pattern.substr(pos));
      break;
    }
    out.append(pattern.substr(pos, percent - pos));
    if (percent + 1 < pattern.size() && pattern[percent + 1] == '%') {
      out.push_back('%');
      pos = percent + 2;
      continue;
    }
    Specifier specifier;
    const std::optional<size_t> after = ParseSpecifier(pattern, percent, specifier);
    if (!after) {
      // Not a specifier: the "%" stands as written, the rest is read as plain text.
      out.push_back('%');
      pos = percent + 1;
      continue;
    }
    const std::string_view written = pattern.substr(percent, *after - percent);
    pos = *after;
    const size_t argIndex = specifier.index ? static_cast<size_t>(*specifier.index) : next;
    if (argIndex >= args.size()) {
      out.append(written);
      continue;
    }
    next = argIndex + 1;
    const auto& value = (args.begin() + argIndex)->value();
    if (specifier.type == 's') {
      if (const auto* text = std::get_if<std::string_view>(&value)) {
        std::string_view shown = *text;
        if (specifier.precision && shown.size() > static_cast<size_t>(*specifier.precision)) {
          shown = shown.substr(0, static_cast<size_t>(*specifier.precision));
        }
        AppendPadded(out, shown, specifier);
      } else {
        Specifier numberSpec = specifier;
        numberSpec.precision.reset();
        AppendPadded(out, FormatNumber(std::get<int64_t>(value), numberSpec), specifier);
      }
    } else if (const auto* number = std::get_if<int64_t>(&value)) {
      AppendPadded(out, FormatNumber(*number, specifier), specifier);
    } else {
      out.append(written);
    }
  }
  return out;
}
