// The operator's per-user setting of how the MERIDAN server's certificate is trusted, read by
// both front ends (tickora-migrate's --target-fingerprint and --target-ca take precedence):
// $XDG_CONFIG_HOME/tickora-converter/trust.conf, else ~/.config/tickora-converter/trust.conf.
// One line "fingerprint=AB:CD:..." (the SHA-256 fingerprint of the server's certificate) or
// "ca=FILE" (PEM file of the trusted CAs; relative to the settings file's folder) or
// "ca=system"; "#" starts a comment line, blank lines are skipped.
#pragma once

#include <string>

#include "rpc/client/vel_tlstrust.h"

// The file's path; empty when neither XDG_CONFIG_HOME nor HOME is set.
std::string TrustSettingsFile();

// The trust the file sets; none when fileName is empty or the file does not exist. A file that
// cannot be read or says anything else raises, naming the file and the line.
TVelTlsTrust ReadTrustSettings(const std::string& fileName);
