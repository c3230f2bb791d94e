/*
 * Picks and loads the language for the program's messages. LangArgument reads --lang from the raw
 * arguments and MessageLocale reads the environment. SelectMigrateLanguage tries the --lang code,
 * then the locale, then "en", each through FindLanguage, and loads the first match into the object
 * CreateVelLang returns. When the code matches no file, the list of available files is built after
 * loading, so the problem text is in whichever language was loaded.
 */
#include "cli/vel_migratelang.h"

#include <cstdlib>

#include "cli/vel_migratetext.h"
#include "engine/vel_programfolders.h"
#include "localisation/vel_lang.h"
#include "text/vel_utils.h"

namespace {

// "en_US.UTF-8@euro" -> "en_US"; the language part alone is what comes before "_".
std::string_view LocaleName(std::string_view locale) {
  // find_first_of gives npos when neither '.' nor '@' occurs, and substr then keeps the whole
  // string: "de_DE" stays "de_DE".
  return locale.substr(0, locale.find_first_of(".@"));
}

std::string_view LanguagePart(std::string_view name) {
  // Without '_' the whole name is kept: "en" stays "en", "en_GB" gives "en".
  return name.substr(0, name.find('_'));
}

}  // namespace

std::string MigrateLanguagesFolder() {
  return ProgramFolders(RunningProgramFolder()).Data + "Languages/";
}

std::string MessageLocale() {
  // An empty variable is passed over, so an empty LC_ALL does not hide LANG.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* value = std::getenv(name); value && *value) return value;
  return "";
}

std::optional<std::string> LangArgument(int argc, const char* const* argv) {
  std::optional<std::string> code;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Words after "--" are not options, so a "--lang" there is not taken.
    if (arg == "--") break;
    if (arg == "--lang" && i + 1 < argc)
      code = argv[++i];
    else if (arg.starts_with("--lang="))
      code = std::string(arg.substr(7));
  }
  return code;
}

const TVelLangBase* FindLanguage(const TVelLangEnumerator& languages, std::string_view wanted) {
  const std::string_view name = LocaleName(wanted);
  if (name.empty() || SameTextAscii(name, "C") || SameTextAscii(name, "POSIX")) return nullptr;
  // Only a name with a region can match a whole locale; "de" skips straight to the second pass.
  const bool wholeLocale = name.find('_') != std::string::npos;
  // Exact locale first, then same language: "de_AT" against files de_DE and en_US fails the first
  // pass and finds de_DE in the second.
  for (const bool sameLanguage : {false, true}) {
    if (!sameLanguage && !wholeLocale) continue;
    for (size_t i = 0; i < languages.Count(); ++i) {
      const TVelLangBase& entry = languages.Items(i);
      // Entries without a file or a locale can never be chosen, and the listing below skips them
      // too.
      if (entry.FileName().empty() || entry.Global().Locale.empty()) continue;
      const std::string_view locale = LocaleName(entry.Global().Locale);
      if (sameLanguage ? SameTextAscii(LanguagePart(locale), LanguagePart(name))
                       : SameTextAscii(locale, name))
        return &entry;
    }
  }
  return nullptr;
}

TVelLanguageChoice SelectMigrateLanguage(const std::string& folder,
                                         const std::optional<std::string>& code,
                                         const std::string& locale) {
  TVelLangEnumerator languages;
  languages.Enumerate(folder, kVelLangFileMask);
  TVelLanguageChoice choice;
  const TVelLangBase* found = code ? FindLanguage(languages, *code) : nullptr;
  // Taken before the fallbacks, because they overwrite found.
  const bool codeMissing = code && !found;
  if (!found) found = FindLanguage(languages, locale);
  if (!found) found = FindLanguage(languages, "en");
  TVelLang& lang = CreateVelLang();
  if (found) {
    try {
      lang.Load(found->FileName());
      lang.Apply();
      choice.FileName = found->FileName();
    } catch (const std::exception&) {
      // Listed but unreadable now: the compiled texts stay.
    }
  }
  if (codeMissing) {
    std::string available;
    for (size_t i = 0; i < languages.Count(); ++i) {
      const TVelLangBase& entry = languages.Items(i);
      if (entry.FileName().empty() || entry.Global().Locale.empty()) continue;
      if (!available.empty()) available += ", ";
      available += std::string(LanguagePart(entry.Global().Locale)) + " (" +
                   EngineText(entry.Global().Language) + ")";
    }
    if (available.empty()) available = MigrateText("TVelMigrate.NoLanguageFiles", "keine");
    choice.Problem =
        MigrateFormat("TVelMigrate.UnknownLanguage",
                      "--lang: keine Sprachdatei für \"%s\" (vorhanden: %s).", {*code, available});
  }
  return choice;
}
