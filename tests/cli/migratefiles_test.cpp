/*
 * Checks two path helpers used before a migration writes its log: WriteProblem gives the system's
 * error text for why a path cannot be written, and PlanLogFile takes the asked log file or else a
 * file under the XDG data folder. DataHome points XDG_DATA_HOME into the TempFolder, so the
 * fallback never reaches the real user folder.
 */
#include "cli/vel_migratefiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "localisation/temp_folder.h"

namespace {

TEST(MigrateFiles, WriteProblemTellsTheReasonAndChangesNothing) {
  TempFolder folder;
  // A new file can be made: it is not left behind.
  EXPECT_EQ(WriteProblem(folder.File("new.txt")), "");
  // The probe removes any file it created, so an empty result means the path is writable and
  // nothing is left behind.
  EXPECT_FALSE(std::filesystem::exists(folder.File("new.txt")));
  // An existing file keeps its content.
  folder.Write("old.txt", "earlier run");
  EXPECT_EQ(WriteProblem(folder.File("old.txt")), "");
  EXPECT_EQ(folder.Read("old.txt"), "earlier run");

  // The failing cases cover a missing parent folder, a folder as the target and a regular file
  // used as a parent.
  EXPECT_EQ(WriteProblem(folder.File("missing/log.txt")), "No such file or directory");
  std::filesystem::create_directories(folder.File("dir"));
  EXPECT_EQ(WriteProblem(folder.File("dir")), "Is a directory");
  EXPECT_EQ(WriteProblem(folder.File("old.txt/log.txt")), "Not a directory");
}

// Sets XDG_DATA_HOME for the scope.
class DataHome {
 public:
  explicit DataHome(const std::string& path) {
    // saved_ stays empty when the variable was unset, so the destructor then unsets it; a
    // previously empty value is likewise restored as unset.
    if (const char* old = std::getenv("XDG_DATA_HOME")) saved_ = old;
    ::setenv("XDG_DATA_HOME", path.c_str(), 1);
  }
  ~DataHome() {
    if (saved_.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", saved_.c_str(), 1);
  }

 private:
  std::string saved_;
};

TEST(MigrateFiles, TheLogFallsBackToTheUsersDataFolder) {
  TempFolder folder;
  DataHome home(folder.File("data"));
  const TVelLogPlace asked = PlanLogFile(folder.File("log.txt"));
  EXPECT_EQ(asked.FileName, folder.File("log.txt"));
  EXPECT_EQ(asked.Problem, "");

  const TVelLogPlace fallback = PlanLogFile(folder.File("missing/log.txt"));
  EXPECT_EQ(fallback.Problem, "No such file or directory");
  EXPECT_EQ(fallback.FileName, folder.File("data/tickora-converter/LogFile.txt"));
  // A chosen fallback folder is also created, so the log can be opened at once.
  EXPECT_TRUE(std::filesystem::is_directory(folder.File("data/tickora-converter")));

  // Neither place: no file, and both reasons.
  folder.Write("file", "");
  // Destructors run in reverse order: blocked restores the data folder, then home restores the
  // original value. A regular file as data home makes the fallback folder impossible to create.
  DataHome blocked(folder.File("file"));
  const TVelLogPlace nowhere = PlanLogFile(folder.File("missing/log.txt"));
  EXPECT_EQ(nowhere.FileName, "");
  EXPECT_EQ(nowhere.Problem, "No such file or directory");
  // The fallback is reported even when it failed, so both places and both reasons can be named.
  EXPECT_EQ(nowhere.Fallback, folder.File("file/tickora-converter/LogFile.txt"));
  EXPECT_NE(nowhere.FallbackProblem, "");
}

}  // namespace
