// The item number of a migrated ticket: prefix, "-", a ten-character code, "-", two check digits.
#pragma once

#include <string>

class TVelTaskNumber {
 public:
  char Prefix = 'T';
  std::string Code;

  // Draws a fresh code from the unique-code generator unless there is one.
  void Generate();
  // Prefix "-" Code "-" Checksum.
  std::string AsString() const;
  // Two digits for a ten-character code, else empty.
  std::string Checksum() const;
};
