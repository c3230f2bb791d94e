// The migration's log: time-stamped lines kept in memory and written once, at the end, as
// Windows-1252 text with CR LF line ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/vel_datetime.h"

// "dd.mm.yyyy hh:nn:ss.zzz".
std::string LogTimeStamp(TDateTime value);
// "[stamp] message"; an empty message keeps the blank after "]".
std::string LogLine(TDateTime value, std::string_view message);
// The message with every CR LF pair replaced by one blank, so that it stays on one log line.
std::string OneLineMessage(std::string_view message);
// The program's folder below the user's data folder: $XDG_DATA_HOME, else ~/.local/share, then
// "tickora-converter/".
std::string UserDataFolder();

class TVelConvertLog {
 public:
  // One line stamped with the current local time.
  void Add(std::string_view message);
  const std::vector<std::string>& Lines() const { return lines_; }

  // Writes every line to fileName; where that fails, to "LogFile.txt" in UserDataFolder. Returns
  // the file written, or an empty text when neither could be written; never raises.
  std::string Save(const std::string& fileName, std::string* error = nullptr) const;

 private:
  std::vector<std::string> lines_;
};
