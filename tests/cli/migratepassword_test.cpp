/*
 * Tests ReadPassword, which takes a password from a named environment variable or otherwise needs
 * a terminal to ask on, and PasswordOrigin, which names where a value came from. NoTerminal points
 * standard input at /dev/null during each test. A missing or empty variable therefore has no
 * prompt to fall back to and must raise EVelNoPassword, whose message names both the variable and
 * the account described.
 */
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
  // Keeps a duplicate of the original standard input, so the destructor can restore descriptor 0
  // after /dev/null has replaced it.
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

TEST(MigratePassword, TheVariableWinsAndIsNamedAsTheOrigin) {
  NoTerminal noTerminal;
  ::setenv(kVariable, "s3cr\xC3\xABt with blanks ", 1);
  // The value must come back byte for byte, trailing blank included, and the variable's name is
  // reported as its origin.
  const TVelPassword password = ReadPassword(kVariable, "the user \"sa\"");
  EXPECT_EQ(password.Value, "s3cr\xC3\xABt with blanks ");
  EXPECT_EQ(PasswordOrigin(password), kVariable);
  ::unsetenv(kVariable);
  EXPECT_EQ(PasswordOrigin(TVelPassword{"typed", ""}), "der Eingabeaufforderung");
}

// An empty password would be tested, refused and shown as the server's refusal, or worse taken.
TEST(MigratePassword, AnEmptyVariableIsRefusedNamingIt) {
  NoTerminal noTerminal;
  ::setenv(kVariable, "", 1);
  try {
    ReadPassword(kVariable, "the user \"sa\"");
    FAIL() << "no error";
  } catch (const EVelNoPassword& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(kVariable), std::string::npos) << message;
    EXPECT_NE(message.find("the user \"sa\""), std::string::npos) << message;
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
