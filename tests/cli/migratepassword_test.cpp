#include "cli/vel_migratepassword.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* kVariable = "TICKORA_TEST_PASSWORD_VARIABLE";

// Standard input from /dev/null for the scope: no terminal to ask on.
class NoTerminal {
 public:
  NoTerminal() : saved_(::dup(STDIN_FILENO)) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::close(null);
  }
  ~NoTerminal() {
    ::dup2(saved_, STDIN_FILENO);
    ::close(saved_);
  }

 private:
  int saved_;
};

TEST(MigratePassword, TheVariableWinsEvenWhenEmpty) {
  NoTerminal noTerminal;
  for (const char* value : {"s3cr\xC3\xABt with blanks ", ""}) {
    ::setenv(kVariable, value, 1);
    EXPECT_EQ(ReadPassword(kVariable, "the user \"sa\""), value);
  }
  ::unsetenv(kVariable);
}

TEST(MigratePassword, NoVariableAndNoTerminalIsAClearError) {
  NoTerminal noTerminal;
  ::unsetenv(kVariable);
  try {
    ReadPassword(kVariable, "the MERIDAN user \"admin\"");
    FAIL() << "no error";
  } catch (const EVelNoPassword& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(kVariable), std::string::npos) << message;
    EXPECT_NE(message.find("the MERIDAN user \"admin\""), std::string::npos) << message;
  }
}

}  // namespace
