#include "cli/vel_migratepassword.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The terminal settings before the prompt, while the echo is off.
termios savedTerminal{};
std::atomic<bool> echoOff{false};

// Reads one line from standard input; false at its end before a line break or on error.
bool ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

}  // namespace

std::string ReadPassword(const std::string& variable, const std::string& who) {
  if (const char* value = std::getenv(variable.c_str())) return value;
  if (!::isatty(STDIN_FILENO))
    throw EVelNoPassword("No password for " + who + ": set " + variable +
                         " (there is no terminal to ask on).");
  termios quiet{};
  const bool canHide = ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  if (canHide) {
    quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  if (!echoOff)
    throw EVelNoPassword("No password for " + who + ": set " + variable +
                         " (the terminal's echo cannot be turned off).");
  std::fprintf(stderr, "Password for %s: ", who.c_str());
  std::fflush(stderr);
  std::string line;
  const bool read = ReadLine(line);
  RestoreTerminalEcho();
  if (!read) throw EVelNoPassword("No password for " + who + " was entered.");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void RestoreTerminalEcho() {
  if (echoOff.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
}
