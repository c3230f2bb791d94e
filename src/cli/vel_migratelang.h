// The language of tickora-migrate: a language file chosen by the locale of messages or by
// --lang, loaded into the global language object that every text lookup (the engine's status
// texts too) goes through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class TVelLangEnumerator;
class TVelLangBase;

// The folder of the language files, ending with "/": "Languages/" beside the program. The one
// place that says where they are.
std::string MigrateLanguagesFolder();

// The locale of messages as the environment sets it: the first non-empty of LC_ALL, LC_MESSAGES
// and LANG; empty when none is set.
std::string MessageLocale();

// The value of --lang (as "--lang CODE" or "--lang=CODE", the last one wins), read before the
// command line is parsed so that the help and the usage messages are in that language.
std::optional<std::string> LangArgument(int argc, const char* const* argv);

// The first language whose Locale equals wanted ("en_US.UTF-8" and "en_US@euro" count as
// "en_US"), else the first of the same language ("en" matches "en_GB"), compared without regard
// to case; none for an empty wanted, "C" and "POSIX".
const TVelLangBase* FindLanguage(const TVelLangEnumerator& languages, std::string_view wanted);

struct TVelLanguageChoice {
  // The file loaded; empty when none (the compiled texts stay).
  std::string FileName;
  // Set when --lang named a language that no file has: what to tell the operator.
  std::string Problem;
};

// Loads into the global language object (created when missing): the language of code when given,
// else the one of locale, else English. A code without a file loads what the locale selects and
// reports the problem. Files that fail to load are passed over.
TVelLanguageChoice SelectMigrateLanguage(const std::string& folder,
                                         const std::optional<std::string>& code,
                                         const std::string& locale);
