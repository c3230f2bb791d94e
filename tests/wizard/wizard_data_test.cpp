// The data module's work folder: its own below the temporary folder, gone with the module, and
// the folders that killed instances left are deleted when the next one starts.
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "localisation/temp_folder.h"
#include "wizard/vel_data.h"

namespace {

namespace fs = std::filesystem;

// TMPDIR for the length of a test.
class TempDirVariable {
 public:
  explicit TempDirVariable(const std::string& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~TempDirVariable() {
    if (old_)
      ::setenv("TMPDIR", old_->c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> old_;
};

TEST(DataModule, WorkFolderOfItsOwnAndTheKilledInstancesFoldersDeleted) {
  TempFolder app, temp;
  TempDirVariable tmpdir(temp.Path());
  const std::string root = temp.Path() + "MERIDAN/";
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ::waitpid(ended, nullptr, 0);
  const std::string stale = root + std::to_string(ended);
  fs::create_directories(stale);
  std::ofstream(stale + "/decrypted.pdf") << "secret";
  std::ofstream(stale + ".lock") << "";
  {
    TVelData data(app.Path());
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(data.TempPath(), root + std::to_string(::getpid()) + "/");
    EXPECT_TRUE(fs::is_directory(data.TempPath()));
    std::ofstream(data.TempPath() + "work.tmp") << "data";
  }
  EXPECT_TRUE(fs::is_empty(root));
}

}  // namespace
