/*
 * Gets a password from an environment variable or, failing that, from the terminal with echo
 * switched off, and turns each failure into an EVelNoPassword with a message in the loaded
 * language. ReadPassword saves the terminal settings in savedTerminal and sets echoOff only when
 * the quiet settings were applied. RestoreTerminalEcho consumes that flag, so the saved settings
 * are put back once per prompt, whether the prompt ends normally or an interrupt handler calls it
 * first.
 */
#include "cli/vel_migratepassword.h"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cli/vel_migratetext.h"

namespace {

// The terminal settings before the prompt, while the echo is off.
termios savedTerminal{};
// Atomic because RestoreTerminalEcho is meant for the operator's interrupt and may run while
// ReadPassword is in progress; exchange lets only one caller restore the settings.
std::atomic<bool> echoOff{false};

// Reads one line from standard input; false at its end before a line break or on error.
bool ReadLine(std::string& line) {
  line.clear();
  for (;;) {
    char c = 0;
    // Reads byte by byte from the descriptor, so nothing past the line break is taken from
    // standard input.
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    // A read interrupted by a signal is retried instead of being treated as end of input.
    if (n < 0 && errno == EINTR) continue;
    // End of input or an error discards any partial line, so ReadPassword reports that no password
    // was entered.
    if (n <= 0) return false;
    if (c == '\n') return true;
    line += c;
  }
}

}  // namespace

TVelPassword ReadPassword(const std::string& variable, const std::string& who) {
  if (const char* value = std::getenv(variable.c_str())) {
    // A set but empty variable is refused here rather than falling through to the prompt.
    if (!*value)
      throw EVelNoPassword(MigrateFormat(
          "TVelMigrate.PasswordVariableEmpty",
          "%s ist gesetzt, aber leer: das Passwort für %s dort eintragen, oder die Variable "
          "entfernen, um danach gefragt zu werden.",
          {variable, who}));
    return {value, variable};
  }
  const std::string noTerminal =
      MigrateFormat("TVelMigrate.PasswordNoTerminal",
                    "Kein Passwort für %s: %s setzen (es gibt kein Terminal, um danach zu fragen).",
                    {who, variable});
  if (!::isatty(STDIN_FILENO)) throw EVelNoPassword(noTerminal);
  termios quiet{};
  const bool canHide = ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  if (canHide) {
    quiet = savedTerminal;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // ECHONL still echoes the line break, so the cursor moves on after Enter even though the typed
    // characters stay hidden.
    quiet.c_lflag |= ECHONL;
    echoOff = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
  }
  // If tcgetattr or tcsetattr failed, echoOff stays false and the prompt is refused instead of
  // showing the password.
  if (!echoOff)
    throw EVelNoPassword(MigrateFormat(
        "TVelMigrate.PasswordNoEcho",
        "Kein Passwort für %s: %s setzen (das Echo des Terminals lässt sich nicht abschalten).",
        {who, variable}));
  std::fprintf(stderr, "%s ",
               MigrateFormat("TVelMigrate.PasswordPrompt", "Passwort für %s:", {who}).c_str());
  std::fflush(stderr);
  std::string line;
  const bool read = ReadLine(line);
  // The echo comes back before the checks below, so their exceptions never leave the terminal
  // silent.
  RestoreTerminalEcho();
  if (!read)
    throw EVelNoPassword(MigrateFormat("TVelMigrate.PasswordNotEntered",
                                       "Für %s wurde kein Passwort eingegeben.", {who}));
  // Drops a trailing carriage return from CRLF input, so "secret\r" becomes "secret".
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty())
    throw EVelNoPassword(MigrateFormat("TVelMigrate.PasswordTypedEmpty",
                                       "Für %s wurde ein leeres Passwort eingegeben.", {who}));
  // An empty Variable marks a typed password, which PasswordOrigin reports as coming from the
  // prompt.
  return {line, ""};
}

std::string PasswordOrigin(const TVelPassword& password) {
  if (!password.Variable.empty()) return password.Variable;
  return MigrateText("TVelMigrate.PasswordFromPrompt", "der Eingabeaufforderung");
}

void RestoreTerminalEcho() {
  if (echoOff.exchange(false)) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
}
