/*
 * Finds the per-user trust settings file and turns its single setting into a TVelTlsTrust.
 * TrustSettingsFile builds the path from the environment alone. ReadTrustSettings reads the file
 * line by line, skipping blank and comment lines, and leaves checking the value to the
 * TVelTlsTrust factories. When a factory raises invalid_argument, the error is raised again with
 * the file name and line number.
 */
#include "engine/vel_trustsettings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>

#include "text/vel_utils.h"

std::string TrustSettingsFile() {
  std::string base;
  // XDG_CONFIG_HOME counts only when it is an absolute path. An empty or relative value falls
  // through to HOME: XDG_CONFIG_HOME=conf with HOME=/home/u gives /home/u/.config/.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    return "";
  }
  // Both branches leave base non-empty, so back() is defined here. The slash is added only when
  // missing, so a value that already ends in '/' does not get a second one.
  if (base.back() != '/') base.push_back('/');
  return base + "tickora-converter/trust.conf";
}

TVelTlsTrust ReadTrustSettings(const std::string& fileName) {
  std::error_code ec;
  // An error while checking existence (ec set) counts as no file and gives the default trust
  // instead of raising.
  if (fileName.empty() || !std::filesystem::exists(fileName, ec)) return {};
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot read the settings file \"" + fileName + "\"");
  std::optional<TVelTlsTrust> trust;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string text = Trim(line);
    if (text.empty() || text.front() == '#') continue;
    const std::string where =
        "The settings file \"" + fileName + "\", line " + std::to_string(number) + ": ";
    const auto eq = text.find('=');
    const std::string name = Trim(text.substr(0, eq));
    const std::string value = eq == std::string::npos ? std::string() : Trim(text.substr(eq + 1));
    // A line without '=', an unknown name and an empty value all raise the same error. For example
    // "ca =" trims to the name "ca" with an empty value and is rejected.
    if (eq == std::string::npos || (name != "fingerprint" && name != "ca") || value.empty())
      throw std::runtime_error(where +
                               "expected \"fingerprint=AB:CD:...\" or \"ca=FILE\" or "
                               "\"ca=system\"");
    // The first accepted line sets trust, so any later setting line raises, even one that repeats
    // the first.
    if (trust) throw std::runtime_error(where + "only one fingerprint or ca line may be given");
    try {
      if (name == "fingerprint") {
        trust = TVelTlsTrust::Pinned(value);
      } else if (value == "system") {
        // The word "system" is passed on as it is, not resolved as a file path beside the settings
        // file.
        trust = TVelTlsTrust::Authority(value);
      } else {
        // A relative CA file lies beside the settings file.
        trust = TVelTlsTrust::Authority(
            (std::filesystem::path(fileName).parent_path() / value).lexically_normal().string());
      }
    } catch (const std::invalid_argument& e) {
      throw std::runtime_error(where + e.what());
    }
  }
  // A file holding only comments and blank lines gives the default-constructed trust, the same as
  // a missing file.
  return trust.value_or(TVelTlsTrust());
}
