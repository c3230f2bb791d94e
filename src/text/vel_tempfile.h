// A work file that is deleted when it goes out of scope, whatever happened to it.
#pragma once

#include <string>
#include <utility>

#include "text/vel_utils.h"

class TVelTempFile {
 public:
  TVelTempFile() = default;
  explicit TVelTempFile(std::string name) : name_(std::move(name)) {}
  ~TVelTempFile() {
    if (!name_.empty()) DeleteFileSafe(name_);
  }
  TVelTempFile(const TVelTempFile&) = delete;
  TVelTempFile& operator=(const TVelTempFile&) = delete;

  const std::string& Name() const { return name_; }
  // Keeps the file; the caller deletes it.
  std::string Release() { return std::exchange(name_, std::string()); }

 private:
  std::string name_;
};
