// The program itself: a second instance ends at once, silently.
#ifdef TICKORA_CONVERTER_PATH

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "text/vel_utils.h"

extern char** environ;

namespace {

TEST(Program, SecondInstanceEndsSilently) {
  // This process is the first instance (or another one is running already: the same for the
  // program started here).
  SingleInstanceCheck("912F25B8-C0C8-4778-B820-0F4E7BDBF86B");
  std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen"};
  for (char** e = environ; *e; ++e)
    env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = TICKORA_CONVERTER_PATH;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  int status = 0;
  pid_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((done = waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (done == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    FAIL() << "the second instance kept running";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// What the program answers on the command line, and its exit status.
struct ProgramOutput {
  std::string Out;
  int ExitCode = -1;
};

ProgramOutput RunForOutput(const std::string& arguments) {
  // No display and no platform: --help and --version must not need one.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" +
                              std::string(TICKORA_CONVERTER_PATH) + "' " + arguments;
  ProgramOutput result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    result.Out.append(buffer, n);
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) result.ExitCode = WEXITSTATUS(status);
  return result;
}

TEST(Program, VersionAndHelpWithoutAWindow) {
  const ProgramOutput version = RunForOutput("--version");
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Out, "tickora-converter " TICKORA_PROJECT_VERSION_TEXT "\n");
  // The window shows the same version.
  EXPECT_EQ(FileVersionText(false), TICKORA_PROJECT_VERSION_TEXT);

  const ProgramOutput help = RunForOutput("--help");
  EXPECT_EQ(help.ExitCode, 0);
  for (const char* text : {"Usage: tickora-converter", "--help", "--version", "tickora-migrate"})
    EXPECT_NE(help.Out.find(text), std::string::npos) << text << "\n" << help.Out;
}

}  // namespace

#endif
