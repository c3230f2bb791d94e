/*
 * Checks the log's text format and its saving. LogTimeStamp and LogLine build a bracketed,
 * zero-padded stamp, OneLineMessage folds only CRLF pairs, and TVelConvertLog collects lines that
 * Save writes as raw bytes with CRLF endings. When the target folder cannot be written, Save falls
 * back to a folder under XDG_DATA_HOME.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "../localisation/temp_folder.h"
#include "engine/vel_convertlog.h"
#include "text/vel_utils.h"

namespace {

TDateTime At(int year, int month, int day, int hour, int minute, int second, int ms) {
  return EncodeDateTime(TDateTimeParts{year, month, day, hour, minute, second, ms});
}

TEST(ConvertLog, StampAndLineFormat) {
  EXPECT_EQ(LogTimeStamp(At(2024, 5, 24, 9, 15, 2, 41)), "24.05.2024 09:15:02.041");
  // The year is padded to four digits and the milliseconds to three.
  EXPECT_EQ(LogTimeStamp(At(987, 12, 31, 23, 59, 59, 999)), "31.12.0987 23:59:59.999");
  EXPECT_EQ(LogLine(At(2024, 5, 24, 9, 15, 2, 41), "Converting label \"A\".....successful"),
            "[24.05.2024 09:15:02.041] Converting label \"A\".....successful");
  // An empty message keeps the blank after the stamp.
  EXPECT_EQ(LogLine(At(2024, 1, 2, 3, 4, 5, 6), ""), "[02.01.2024 03:04:05.006] ");
}

TEST(ConvertLog, MessagesStayOnOneLine) {
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"plain", "plain"},
      {"first\r\nsecond\r\nthird", "first second third"},
      {"\r\n\r\n", "  "},
      // Only the pair is a line break of the system's texts.
      {"lone\rcr and lone\nlf", "lone\rcr and lone\nlf"},
      {"\r\r\n\n", "\r \n"},
  };
  // Each CRLF pair becomes one blank, and a lone CR or LF stays as it is: in "\r\r\n\n" only the
  // middle pair is replaced.
  for (const auto& c : cases)
    EXPECT_EQ(OneLineMessage(c.In), c.Out) << c.In;
}

TEST(ConvertLog, SaveWritesBytesWithCrLf) {
  TempFolder folder;
  TVelConvertLog log;
  log.Add("first \xE9\x80");
  log.Add("");
  const std::string file = folder.File("LogFile.txt");
  // Save returns the path it actually wrote, which here is the one asked for.
  EXPECT_EQ(log.Save(file), file);
  const std::string text = ReadFileToString(file);
  ASSERT_EQ(log.Lines().size(), 2u);
  // Every line ends with CRLF, the empty one included.
  EXPECT_EQ(text, log.Lines()[0] + "\r\n" + log.Lines()[1] + "\r\n");
  // Windows-1252 bytes as they stand, no byte-order mark.
  EXPECT_NE(text.find("] first \xE9\x80\r\n"), std::string::npos);
  EXPECT_EQ(text[0], '[');
  // The empty message's line ends in the stamp's bracket and blank before the CRLF.
  EXPECT_EQ(text.substr(text.size() - 4), "] \r\n");
}

TEST(ConvertLog, UnwritableFolderFallsBackToUserDataFolder) {
  TempFolder folder;
  const char* old = std::getenv("XDG_DATA_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", folder.File("data").c_str(), 1);
  TVelConvertLog log;
  log.Add("kept");
  std::string error;
  const std::string written = log.Save(folder.File("missing/folder/LogFile.txt"), &error);
  // The fallback is a fixed subfolder of XDG_DATA_HOME with the same file name.
  EXPECT_EQ(written, folder.File("data") + "/tickora-converter/LogFile.txt");
  EXPECT_EQ(ReadFileToString(written), log.Lines()[0] + "\r\n");

  // Nowhere to write: an empty result and a reason, no exception.
  ::setenv("XDG_DATA_HOME", "/proc/no-such-place", 1);
  error.clear();
  EXPECT_EQ(log.Save("/proc/no-such-place/LogFile.txt", &error), "");
  EXPECT_FALSE(error.empty());
  if (old) {
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
