// Filling looked-up texts with arguments: the "%s", "%d" and "%%" subset of the runtime's
// format routine. Patterns come from editable language files, so anything that cannot be filled
// (a missing argument, a type mismatch, an unknown or lone "%") is written as it stands.
//
// A specifier is "%" [index ":"] ["-"] [width] ["." precision] type, as in the runtime:
// - type "s" (or "S") takes a text; a number given for it is written in decimal.
// - type "d" (or "D") takes a number; given a text, the specifier is written as it stands.
// - index (0-based) picks the argument and moves the position of the following specifiers.
// - width pads with blanks on the left ("-": on the right); precision is the minimum number of
//   digits for "d" (zeros after the sign) and the maximum number of characters for "s".
// - width and precision above 1024 and the "*" forms are not filled (written as they stand).
// Every argument that a specifier refers to is consumed, also when it does not fit its type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

class TVelFormatArg {
 public:
  TVelFormatArg(std::string_view text) : value_(text) {}
  TVelFormatArg(const std::string& text) : value_(std::string_view(text)) {}
  TVelFormatArg(const char* text) : value_(std::string_view(text ? text : "")) {}
  TVelFormatArg(int number) : value_(static_cast<int64_t>(number)) {}
  TVelFormatArg(long number) : value_(static_cast<int64_t>(number)) {}
  TVelFormatArg(long long number) : value_(static_cast<int64_t>(number)) {}
  TVelFormatArg(unsigned number) : value_(static_cast<int64_t>(number)) {}
  // size_t and friends; values beyond the signed range are not expected in shown texts.
  TVelFormatArg(unsigned long number) : value_(static_cast<int64_t>(number)) {}
  TVelFormatArg(unsigned long long number) : value_(static_cast<int64_t>(number)) {}

  const std::variant<std::string_view, int64_t>& value() const { return value_; }

 private:
  std::variant<std::string_view, int64_t> value_;
};

std::string VelFormat(std::string_view pattern, std::initializer_list<TVelFormatArg> args);
