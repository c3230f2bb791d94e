// The Qt boundary for the system's Windows-1252 strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "text/vel_utils.h"

inline QString ToQString(std::string_view cp1252) {
  return QString::fromStdU16String(Cp1252ToUtf16(cp1252));
}

inline std::string FromQString(const QString& text) {
  return Utf16ToCp1252(text.toStdU16String());
}
