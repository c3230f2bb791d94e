/*
 * Formats the migration's log lines, keeps them and writes them out. Add stamps each message
 * through LogLine and holds it in memory. Save joins all lines with CR LF and tries the requested
 * file first, then "LogFile.txt" in UserDataFolder, and reports both failures together.
 */
#include "engine/vel_convertlog.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "text/vel_utils.h"

namespace {

// Writes only the last two digits: 9 gives "09" and 123 gives "23".
void TwoDigits(std::string& text, int value) {
  text.push_back(static_cast<char>('0' + value / 10 % 10));
  text.push_back(static_cast<char>('0' + value % 10));
}

// Turns both a false return and an exception into error text, so Save can go on to the fallback.
bool WriteLines(const std::string& fileName, const std::string& text, std::string& error) {
  try {
    if (WriteStringToFile(fileName, text)) return true;
    error = "Cannot write \"" + fileName + "\"";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return false;
}

}  // namespace

std::string LogTimeStamp(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  std::string text;
  // 23 is the length of the full stamp.
  text.reserve(23);
  TwoDigits(text, p.Day);
  text.push_back('.');
  TwoDigits(text, p.Month);
  text.push_back('.');
  text += PadLeft(std::to_string(p.Year), '0', 4);
  text.push_back(' ');
  TwoDigits(text, p.Hour);
  text.push_back(':');
  TwoDigits(text, p.Minute);
  text.push_back(':');
  TwoDigits(text, p.Second);
  text.push_back('.');
  text += PadLeft(std::to_string(p.MilliSecond), '0', 3);
  return text;
}

std::string LogLine(TDateTime value, std::string_view message) {
  std::string line = "[" + LogTimeStamp(value) + "] ";
  line += message;
  return line;
}

std::string OneLineMessage(std::string_view message) {
  return ReplaceText(message, "\r\n", " ", rfReplaceAll);
}

std::string UserDataFolder() {
  std::string base;
  // XDG_DATA_HOME counts only as an absolute path. Without it HOME is used, and with neither an
  // empty text tells Save there is no fallback.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.local/share";
  } else {
    return "";
  }
  if (base.back() != '/') base.push_back('/');
  return base + "tickora-converter/";
}

void TVelConvertLog::Add(std::string_view message) {
  lines_.push_back(LogLine(NowLocal(), message));
}

std::string TVelConvertLog::Save(const std::string& fileName, std::string* error) const {
  try {
    std::string text;
    size_t size = 0;
    for (const std::string& line : lines_)
      size += line.size() + 2;
    text.reserve(size);
    for (const std::string& line : lines_) {
      text += line;
      text += "\r\n";
    }
    std::string first;
    if (WriteLines(fileName, text, first)) return fileName;
    const std::string folder = UserDataFolder();
    std::string second = "no user data folder";
    if (!folder.empty() && ForceFolder(folder)) {
      const std::string fallback = folder + "LogFile.txt";
      if (WriteLines(fallback, text, second)) return fallback;
    }
    // The second reason stays "no user data folder" when that folder could not be had.
    if (error) *error = first + "; " + second;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
  }
  return "";
}
