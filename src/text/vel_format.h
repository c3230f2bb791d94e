// Filling looked-up texts with arguments: the "%s", "%d" and "%%" subset of the runtime's
// format routine. Patterns come from editable language files, so anything that cannot be filled
// (a missing argument, a type mismatch, an unknown or lone "%") is written as it stands.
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

  const std::variant<std::string_view, int64_t>& value() const { return value_; }

 private:
  std::variant<std::string_view, int64_t> value_;
};

std::string VelFormat(std::string_view pattern, std::initializer_list<TVelFormatArg> args);
