/*
 * Exercises the file helpers inside a private folder made for each fixture test. It covers
 * whole-file reading and writing, copying, deleting files and folder trees, creating nested
 * folders, finding files by wildcard mask, looking up the temporary folder and starting the
 * desktop opener. SetUp creates the folder with mkdtemp. TearDown first restores owner
 * permissions, so that a folder a test locked cannot block the removal of the tree.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "text/vel_utils.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder below the temporary folder, removed with everything in it afterwards.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/vel_files_XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the created path. root_
    // ends in "/" so that tests can append relative names.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern + "/";
  }
  void TearDown() override {
    // The error_code overloads report failure instead of throwing, so a cleanup problem cannot
    // abort the test run.
    std::error_code error;
    fs::permissions(root_, fs::perms::owner_all, error);
    fs::remove_all(root_, error);
  }
  void Touch(const std::string& relative, const std::string& content = "x") {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the next line runs.
    std::ofstream(root_ + relative, std::ios::binary) << content;
  }
  std::string root_;
};

TEST_F(FilesTest, WriteAndReadBinaryContent) {
  std::string data;
  // Multiplying by 31 covers every byte value, NUL included. Overwriting with "short" then shows
  // that a write truncates the old, longer content.
  for (int i = 0; i < 200000; ++i)
    data.push_back(static_cast<char>(i * 31));
  ASSERT_TRUE(WriteStringToFile(root_ + "a.bin", data));
  EXPECT_EQ(ReadFileToString(root_ + "a.bin"), data);
  ASSERT_TRUE(WriteStringToFile(root_ + "a.bin", "short"));  // overwrite truncates
  EXPECT_EQ(ReadFileToString(root_ + "a.bin"), "short");
  ASSERT_TRUE(WriteStringToFile(root_ + "empty", ""));
  EXPECT_EQ(ReadFileToString(root_ + "empty"), "");
}

TEST_F(FilesTest, OpenAndCreateFailuresRaise) {
  // A missing source and a missing target folder raise different exception types, and the open
  // error's message quotes the full path.
  EXPECT_THROW(ReadFileToString(root_ + "missing"), EFOpenError);
  EXPECT_THROW(WriteStringToFile(root_ + "no/such/folder/x", "x"), EFCreateError);
  try {
    ReadFileToString(root_ + "missing");
  } catch (const EFOpenError& e) {
    EXPECT_NE(std::string(e.what()).find("Cannot open file \"" + root_ + "missing\""),
              std::string::npos);
  }
}

TEST_F(FilesTest, CopyFileContents) {
  Touch("src", std::string("a\0b", 3));
  // The copy must keep the embedded NUL. A missing source must leave no destination behind.
  EXPECT_TRUE(CopyFileContents(root_ + "src", root_ + "dst"));
  EXPECT_EQ(ReadFileToString(root_ + "dst"), std::string("a\0b", 3));
  EXPECT_FALSE(CopyFileContents(root_ + "missing", root_ + "dst2"));
  EXPECT_FALSE(fs::exists(root_ + "dst2"));
  // Onto itself: refused, the content stays.
  EXPECT_FALSE(CopyFileContents(root_ + "src", root_ + "./src"));
  EXPECT_EQ(ReadFileToString(root_ + "src"), std::string("a\0b", 3));
}

TEST_F(FilesTest, DeleteFileSafe) {
  Touch("f");
  EXPECT_TRUE(DeleteFileSafe(root_ + "f"));
  EXPECT_FALSE(fs::exists(root_ + "f"));
  // A second delete of the same file, or a delete aimed at a folder, returns false rather than
  // raising.
  EXPECT_FALSE(DeleteFileSafe(root_ + "f"));
  ASSERT_TRUE(ForceFolder(root_ + "d"));
  EXPECT_FALSE(DeleteFileSafe(root_ + "d"));
}

TEST_F(FilesTest, ForceFolderCreatesAllLevels) {
  // A trailing "/" is accepted and missing levels are created. An existing folder counts as
  // success, while a file in the path or an empty path fails.
  EXPECT_TRUE(ForceFolder(root_ + "a/b/c/"));
  EXPECT_TRUE(fs::is_directory(root_ + "a/b/c"));
  EXPECT_TRUE(ForceFolder(root_ + "a/b/c"));  // existing is fine
  Touch("file");
  EXPECT_FALSE(ForceFolder(root_ + "file/sub"));
  EXPECT_FALSE(ForceFolder(""));
}

TEST_F(FilesTest, DeleteFolderRecursive) {
  ASSERT_TRUE(ForceFolder(root_ + "t/a/b"));
  Touch("t/1");
  Touch("t/a/2");
  Touch("t/a/b/3");
  EXPECT_TRUE(DeleteFolder(root_ + "t", true));
  EXPECT_FALSE(fs::exists(root_ + "t"));
}

TEST_F(FilesTest, DeleteFolderNonRecursiveKeepsFilledSubfolders) {
  ASSERT_TRUE(ForceFolder(root_ + "t/empty"));
  ASSERT_TRUE(ForceFolder(root_ + "t/full"));
  Touch("t/1");
  Touch("t/full/2");
  // Without recursion, files and empty subfolders directly inside go, but a filled subfolder
  // stays. So does "t" itself, which is why the result is false.
  EXPECT_FALSE(DeleteFolder(root_ + "t", false));
  EXPECT_FALSE(fs::exists(root_ + "t/1"));
  EXPECT_FALSE(fs::exists(root_ + "t/empty"));
  EXPECT_TRUE(fs::exists(root_ + "t/full/2"));
}

TEST_F(FilesTest, DeleteFolderRemovesLinksButNotTheirTargets) {
  ASSERT_TRUE(ForceFolder(root_ + "outside"));
  Touch("outside/keep");
  ASSERT_TRUE(ForceFolder(root_ + "t"));
  fs::create_directory_symlink(root_ + "outside", root_ + "t/link");
  // The link is removed as a link; the folder it points to and that folder's file remain.
  EXPECT_TRUE(DeleteFolder(root_ + "t", true));
  EXPECT_FALSE(fs::exists(root_ + "t"));
  EXPECT_TRUE(fs::exists(root_ + "outside/keep"));
}

TEST_F(FilesTest, DeleteFolderGoesOnAfterAFailure) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  ASSERT_TRUE(ForceFolder(root_ + "t/locked"));
  Touch("t/locked/stuck");
  Touch("t/z");
  // Owner read and execute without write keeps "stuck" from being removed, so the result is false.
  // The sibling "t/z" must still be gone, which shows the walk continues after a failure.
  fs::permissions(root_ + "t/locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(DeleteFolder(root_ + "t", true));
  EXPECT_FALSE(fs::exists(root_ + "t/z"));
  fs::permissions(root_ + "t/locked", fs::perms::owner_all);
}

TEST_F(FilesTest, DeleteFolderOfMissingFolderIsFalse) {
  EXPECT_FALSE(DeleteFolder(root_ + "missing", true));
}

TEST_F(FilesTest, FindFilesMatchesMaskAndSkipsFolders) {
  Touch("TickoraConverter_English.mnLang");
  Touch("tickoraconverter_de.mnlang");
  Touch("TickoraConverter_x.txt");
  Touch("[x].mnLang");
  Touch("noext");
  ASSERT_TRUE(ForceFolder(root_ + "TickoraConverter_dir.mnLang"));
  struct Case {
    std::string mask;
    std::vector<std::string> names;
  };
  // Names match without regard to case, "*.*" also matches a name without a dot, and "[" is a
  // plain character rather than a set. Folders are never listed, even when they match.
  const Case cases[] = {
      {"TickoraConverter_*.mnLang",
       {"TickoraConverter_English.mnLang", "tickoraconverter_de.mnlang"}},
      {"*.*",
       {"TickoraConverter_English.mnLang", "TickoraConverter_x.txt", "[x].mnLang", "noext",
        "tickoraconverter_de.mnlang"}},
      {"[x].*", {"[x].mnLang"}},
      {"?oext", {"noext"}},
      {"*.pdf", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list{"kept"};
    // The folder is passed without its trailing "/", yet each result has exactly one, so FindFiles
    // adds the delimiter itself. Results are appended after existing entries in no fixed order,
    // which is why the list is sorted before comparing.
    FindFiles(root_.substr(0, root_.size() - 1), c.mask, list);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "kept");
    list.erase(list.begin());
    std::sort(list.begin(), list.end());
    std::vector<std::string> expected;
    for (const std::string& name : c.names)
      expected.push_back(root_ + name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list, expected) << c.mask;
  }
  std::vector<std::string> none;
  // A missing folder adds nothing and raises nothing.
  FindFiles(root_ + "missing", "*", none);
  EXPECT_TRUE(none.empty());
}

TEST(TempFolder, EndsWithDelimiterAndFollowsTmpdir) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old ? old : "";
  // The variable is read on each call, and "/tmp" is the fallback when it is unset; both results
  // end in "/". A prior value is put back afterwards.
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(GetTempFolder(), "/var/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(GetTempFolder(), "/tmp/");
  if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST_F(FilesTest, OpenWithShellRunsTheDesktopOpener) {
  // A stand-in xdg-open first on the PATH records what it was asked to open.
  const std::string opener = root_ + "xdg-open";
  // The script writes its first argument to a temporary name and then renames it, so the polling
  // loop below never reads a half-written file.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << root_ << "opened.tmp\"\n"
                        << "mv \"" << root_ << "opened.tmp\" \"" << root_ << "opened\"\n";
  fs::permissions(opener, fs::perms::owner_all);
  const char* oldPath = std::getenv("PATH");
  const std::string savedPath = oldPath ? oldPath : "";
  setenv("PATH", (root_ + ":" + savedPath).c_str(), 1);
  // The blank and the quotes in the path must reach the opener as one argument, unchanged. PATH is
  // restored right after the start, before the result is checked.
  const bool started = OpenWithShell("/some where/file \"1\".pdf");
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_TRUE(started);
  // The loop polls for up to 500 × 10 ms, five seconds, because the opener runs asynchronously.
  for (int i = 0; i < 500 && !fs::exists(root_ + "opened"); ++i)
    usleep(10000);
  EXPECT_EQ(ReadFileToString(root_ + "opened"), "/some where/file \"1\".pdf");
  setenv("PATH", root_.c_str(), 1);
  fs::remove(opener);
  // With only the emptied folder on PATH no opener can be found, and OpenWithShell must report
  // false.
  EXPECT_FALSE(OpenWithShell("x"));
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
