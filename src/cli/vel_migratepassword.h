// Passwords for tickora-migrate: from the environment, else asked for on the terminal without
// echo; never from the command line, where every user of the machine could read them.
#pragma once

#include <stdexcept>
#include <string>

// No password and no terminal to ask on.
class EVelNoPassword : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The variable's value when it is set (an empty value counts as set), else the answer to a
// prompt on the terminal (standard input), read without echo; who names the account
// ("the MERIDAN user \"admin\""). EVelNoPassword when standard input is no terminal or no
// answer comes. The result is UTF-8 as typed.
std::string ReadPassword(const std::string& variable, const std::string& who);

// Turns the echo back on if a prompt left it off; for the operator's interrupt.
void RestoreTerminalEcho();
