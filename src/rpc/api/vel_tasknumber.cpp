/*
 * Builds a ticket number: Generate fills an empty code once, and AsString joins the prefix, the
 * code and two check digits with dashes.
 */
#include "rpc/api/vel_tasknumber.h"

#include "text/vel_utils.h"

void TVelTaskNumber::Generate() {
  if (Code.empty()) Code = NewUniqueId();
}

std::string TVelTaskNumber::AsString() const {
  return std::string(1, Prefix) + "-" + Code + "-" + Checksum();
}

std::string TVelTaskNumber::Checksum() const {
  if (Code.size() != 10) return {};
  unsigned sum = 0;
  for (const char ch : Code) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= '0' && c <= '9') {
      sum += c - '0';
    } else if (c >= 'A' && c <= 'Z') {
      sum += c - 'A' + 10;
    } else {
      // Any character that is not a digit or an upper-case letter adds its raw byte value, so
      // lower case counts differently from upper case.
      sum += c;
    }
  }
  // For example, "AB12345678" sums 10+11+1+2+3+4+5+6+7+8 = 57, which gives the digits "57".
  const unsigned check = sum % 100;
  return {static_cast<char>('0' + check / 10), static_cast<char>('0' + check % 10)};
}
