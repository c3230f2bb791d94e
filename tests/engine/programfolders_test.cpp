// Where the programs look for their files and write the log: beside themselves in a build or
// program folder, in <prefix>/share/tickora-converter/ and the user's data folder when installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../localisation/temp_folder.h"
#include "engine/vel_programfolders.h"
#include "support/scoped_env.h"

namespace {


class ProgramFoldersTest : public ::testing::Test {
 protected:
  void MakeFolder(const std::string& relative) {
    std::filesystem::create_directories(root_.File(relative));
  }

  TempFolder root_;
  TScopedEnv data_{"XDG_DATA_HOME", root_.File("home-data")};
};

// A build folder: the programs in bin/ with Languages/ beside them, no share/ folder.
TEST_F(ProgramFoldersTest, BuildFolderKeepsEverythingBesideTheProgram) {
  MakeFolder("build/bin/Languages");
  const std::string bin = root_.File("build/bin") + "/";
  for (const std::string& given : {bin, root_.File("build/bin")}) {
    const TVelProgramFolders folders = ProgramFolders(given);
    EXPECT_FALSE(folders.Installed) << given;
    EXPECT_EQ(folders.Program, bin);
    EXPECT_EQ(folders.Data, bin);
    EXPECT_EQ(folders.LogFile, bin + "LogFile.txt");
  }
}

// An installation under a prefix: data from share/, the log into the user's data folder.
TEST_F(ProgramFoldersTest, InstalledProgramUsesSharedDataAndUserDataFolder) {
  MakeFolder("usr/bin");
  MakeFolder("usr/share/tickora-converter/Languages");
  const std::string bin = root_.File("usr/bin") + "/";
  const std::string data = root_.File("usr/share/tickora-converter") + "/";
  for (const std::string& given : {bin, root_.File("usr/bin"), root_.File("usr/lib/../bin/")}) {
    const TVelProgramFolders folders = ProgramFolders(given);
    EXPECT_TRUE(folders.Installed) << given;
    EXPECT_EQ(folders.Program, given.back() == '/' ? given : given + "/");
    EXPECT_EQ(folders.Data, data) << given;
    EXPECT_EQ(folders.LogFile, root_.File("home-data") + "/tickora-converter/LogFile.txt");
  }
}

TEST_F(ProgramFoldersTest, InstalledLogFollowsHomeWithoutXdgDataHome) {
  MakeFolder("usr/bin");
  MakeFolder("usr/share/tickora-converter");
  const std::string bin = root_.File("usr/bin") + "/";
  {
    TScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
    TScopedEnv home("HOME", root_.File("home"));
    EXPECT_EQ(ProgramFolders(bin).LogFile,
              root_.File("home") + "/.local/share/tickora-converter/LogFile.txt");
  }
  {
    // No home at all: beside the program is the only place left.
    TScopedEnv noXdg("XDG_DATA_HOME", std::nullopt);
    TScopedEnv noHome("HOME", std::nullopt);
    const TVelProgramFolders folders = ProgramFolders(bin);
    EXPECT_TRUE(folders.Installed);
    EXPECT_EQ(folders.LogFile, bin + "LogFile.txt");
  }
}

// Only the pair bin/ and share/tickora-converter/ marks an installation.
TEST_F(ProgramFoldersTest, NearMissesAreProgramFolders) {
  MakeFolder("a/bin");    // bin/ without share/
  MakeFolder("b/tools");  // share/ beside a folder not called bin
  MakeFolder("b/share/tickora-converter");
  MakeFolder("c/bin");  // share/ without the program's folder
  MakeFolder("c/share/other-program");
  MakeFolder("d/bin");  // a file in the folder's place
  MakeFolder("d/share");
  root_.Write("d/share/tickora-converter", "not a folder");
  for (const char* program : {"a/bin", "b/tools", "c/bin", "d/bin"}) {
    const TVelProgramFolders folders = ProgramFolders(root_.File(program));
    EXPECT_FALSE(folders.Installed) << program;
    EXPECT_EQ(folders.Data, folders.Program) << program;
    EXPECT_EQ(folders.LogFile, folders.Program + "LogFile.txt") << program;
  }
}

TEST(RunningProgramFolder, IsTheFolderOfThisTestProgram) {
  const std::string folder = RunningProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "engine_tests")) << folder;
}

}  // namespace
