// Passwords for tickora-migrate: from the environment, else asked for on the terminal without
// echo; never from the command line, where every user of the machine could read them.
#pragma once

#include <stdexcept>
#include <string>

// No password, or an empty one; what() says which and what to do.
class EVelNoPassword : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TVelPassword {
  std::string Value;  // UTF-8 as given
  // The variable it came from; empty when it was typed at the prompt.
  std::string Variable;
};

// The variable's value when it is set, else the answer to a prompt on the terminal (standard
// input), read without echo; who names the account ("the MERIDAN user \"admin\"", UTF-8).
// EVelNoPassword when standard input is no terminal, no answer comes, or the password is empty:
// a server tested with an empty password only refuses it later, or worse, takes it.
TVelPassword ReadPassword(const std::string& variable, const std::string& who);

// Where the password came from, for a message about a refused one: "TICKORA_TARGET_PASSWORD"
// or the prompt.
std::string PasswordOrigin(const TVelPassword& password);

// Turns the echo back on if a prompt left it off; for the operator's interrupt.
void RestoreTerminalEcho();
