// A language of the shipped files loaded for the scope of a test, the way tickora-migrate loads
// it; the compiled (German) texts come back afterwards.
#pragma once

#include "cli/vel_migratelang.h"
#include "localisation/vel_lang.h"

class ShippedLanguage {
 public:
  explicit ShippedLanguage(const char* code) {
    SelectMigrateLanguage(TICKORA_SOURCE_DIR "/Languages/", std::string(code), "");
  }
  ~ShippedLanguage() { DestroyVelLang(); }
  ShippedLanguage(const ShippedLanguage&) = delete;
  ShippedLanguage& operator=(const ShippedLanguage&) = delete;
};
