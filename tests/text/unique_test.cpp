/*
 * Tests the id helpers NewUniqueId and NewUniqueHash and the process lock SingleInstanceCheck. Ids
 * are checked for their form, for the range of their high part, and for staying distinct across
 * threads and past one second's counter range. The lock tests point XDG_RUNTIME_DIR at a fresh
 * temporary folder and use fork to check refusal and release between processes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "text/vel_utils.h"

namespace fs = std::filesystem;

namespace {

// Ten characters from 0-9 and A-Z, the form NewUniqueId must return.
bool IsBase36Id(const std::string& id) {
  if (id.size() != 10) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return true;
}

// The identifier read back as its number (least significant digit first).
uint64_t IdValue(const std::string& id) {
  uint64_t value = 0;
  // The post-decrement test runs i from size-1 down to 0 without wrapping. The last character is
  // added first and so is multiplied most, which means '10' reads as 1.
  for (size_t i = id.size(); i-- > 0;) {
    const char c = id[i];
    value = value * 36 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return value;
}

TEST(NewUniqueId, FormAndRecipe) {
  const std::string a = NewUniqueId();
  const std::string b = NewUniqueId();
  ASSERT_TRUE(IsBase36Id(a)) << a;
  ASSERT_TRUE(IsBase36Id(b)) << b;
  EXPECT_NE(a, b);
  // The high part is a random number below 12 shifted by 16, plus a 16-bit CRC.
  for (const std::string& id : {a, b})
    EXPECT_LT(IdValue(id) >> 32 >> 16, 12u) << id;
}

TEST(NewUniqueId, DistinctWithinOneSecondAndAcrossThreads) {
  constexpr int kThreads = 4, kPerThread = 5000;
  std::vector<std::vector<std::string>> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread fills only its own vector, so no lock is needed here; the set reaches 20000
    // entries only if no id repeats anywhere.
    threads.emplace_back([&results, t] {
      for (int i = 0; i < kPerThread; ++i)
        results[t].push_back(NewUniqueId());
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  std::set<std::string> all;
  for (const auto& list : results) {
    for (const std::string& id : list) {
      EXPECT_TRUE(IsBase36Id(id)) << id;
      all.insert(id);
    }
  }
  EXPECT_EQ(all.size(), size_t{kThreads * kPerThread});
}

TEST(NewUniqueId, MoreThanTheCounterRangeStaysDistinct) {
  // 70000 identifiers are more than the 65535 counter values of one second.
  std::set<std::string> all;
  for (int i = 0; i < 70000; ++i)
    all.insert(NewUniqueId());
  EXPECT_EQ(all.size(), 70000u);
}

TEST(NewUniqueHash, ThirtyTwoUpperCaseHexDigits) {
  const std::string a = NewUniqueHash();
  const std::string b = NewUniqueHash();
  ASSERT_EQ(a.size(), 32u);
  for (const char c : a)
    EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << a;
  EXPECT_NE(a, b);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in place, hence the writable buffer. Lock files then land in this
  // folder, which TearDown removes.
  void SetUp() override {
    std::string pattern = fs::temp_directory_path().string() + "/vel_lock_XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    runtime_ = pattern;
    setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(runtime_); }
  std::string runtime_;
};

TEST_F(SingleInstanceTest, SecondHolderInAnotherProcessGetsFalse) {
  ASSERT_TRUE(SingleInstanceCheck("TickoraConverterTest"));
  EXPECT_TRUE(fs::exists(runtime_ + "/TickoraConverterTest.lock"));
  // The child checks while the parent holds the lock; _exit ends it at once, so the child never
  // reaches TearDown or exit handlers.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Exit code 0: the child was refused, as it must be.
    _exit(SingleInstanceCheck("TickoraConverterTest") ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(SingleInstanceTest, SecondCheckInTheSameProcessGetsFalse) {
  // A second check of the same name in one process is refused, a '/' in the name is accepted, and
  // another name gets its own lock.
  EXPECT_TRUE(SingleInstanceCheck("Same/Process"));
  EXPECT_FALSE(SingleInstanceCheck("Same/Process"));
  EXPECT_TRUE(SingleInstanceCheck("Other"));
}

TEST_F(SingleInstanceTest, LockEndsWithItsProcess) {
  // The child takes the lock and exits without releasing it; the parent must then be able to take
  // it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(SingleInstanceCheck("Ended") ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(SingleInstanceCheck("Ended"));
}

TEST_F(SingleInstanceTest, FallsBackToTheTempFolder) {
  // Without XDG_RUNTIME_DIR the lock file goes to TMPDIR, which is unset afterwards so later tests
  // are not affected.
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", runtime_.c_str(), 1);
  EXPECT_TRUE(SingleInstanceCheck("FromTemp"));
  EXPECT_TRUE(fs::exists(runtime_ + "/FromTemp.lock"));
  unsetenv("TMPDIR");
}

TEST_F(SingleInstanceTest, UnusableFolderRaises) {
  // A missing folder raises std::system_error instead of returning false.
  setenv("XDG_RUNTIME_DIR", (runtime_ + "/missing").c_str(), 1);
  EXPECT_THROW(SingleInstanceCheck("x"), std::system_error);
}

}  // namespace
