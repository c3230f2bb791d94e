// Sets an environment variable for the length of a scope (nullptr or nullopt: unset) and gives
// it back its earlier value at the end.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

class TScopedEnv {
 public:
  TScopedEnv(const char* name, const char* value)
      : TScopedEnv(name, value ? std::optional<std::string>(value) : std::nullopt) {}
  TScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~TScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};
