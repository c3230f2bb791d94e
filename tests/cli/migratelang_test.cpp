/*
 * Checks how the migration tool picks its language and shapes its texts. SelectMigrateLanguage
 * looks in a folder of language files for an explicit code or the locale's language and loads the
 * match; MigrateText then returns the loaded text or the compiled fallback. LangArgument finds
 * --lang before the options are parsed, MessageLocale reads the locale from the environment, and
 * WrapText breaks lines by width. The fixture writes three valid language files and one invalid
 * one, and unloads the language after each test so the next starts from compiled texts.
 */
#include "cli/vel_migratelang.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/vel_migratetext.h"
#include "localisation/temp_folder.h"
#include "localisation/vel_lang.h"

namespace {

// A language file with a locale and one text.
std::string LanguageFile(const std::string& locale, const std::string& text) {
  // Lines end in CRLF. Language holds "L " plus the locale, and that is how a problem lists a
  // file, as in "de (L de_DE)".
  return "[Global]\r\nVersion=1.0\r\nLanguage=L " + locale + "\r\nLocale=" + locale +
         "\r\n\r\n[Strings]\r\nTVelMigrate.Probe=" + text + "\r\n";
}

class MigrateLanguage : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("TickoraConverter_de.mnLang", LanguageFile("de_DE", "deutsch"));
    folder_.Write("TickoraConverter_en.mnLang", LanguageFile("en_GB", "english"));
    // The literal is split because a hex escape runs on through every following hex digit, so
    // "\xE7ais" would swallow the 'a'. The file holds a one-byte form of the letter, while the
    // expected text below is the UTF-8 form.
    folder_.Write("TickoraConverter_fr.mnLang", LanguageFile("fr_FR",
                                                             "fran\xE7"
                                                             "ais"));
    // Not a language file: listed as an empty entry and passed over.
    folder_.Write("TickoraConverter_xx.mnLang", "[Global]\r\nVersion=2.0\r\nLocale=xx_XX\r\n");
  }
  void TearDown() override { DestroyVelLang(); }

  // The text the loaded language gives, and the choice's problem.
  std::pair<std::string, std::string> Choose(std::optional<std::string> code,
                                             const std::string& locale) {
    const TVelLanguageChoice choice = SelectMigrateLanguage(folder_.Path(), code, locale);
    // "compiled" is what MigrateText returns when no loaded language supplies the key.
    return {MigrateText("TVelMigrate.Probe", "compiled"), choice.Problem};
  }

  TempFolder folder_;
};

TEST_F(MigrateLanguage, TheLocaleChoosesTheFileElseEnglish) {
  struct Case {
    const char* Locale;
    const char* Shown;
  };
  // Only the language part of the locale counts, in any letter case; the territory, the codeset
  // after '.' and the modifier after '@' are ignored. C, POSIX, an empty locale and languages
  // without a file get English, and no case reports a problem.
  const std::vector<Case> cases = {
      {"de_DE.UTF-8", "deutsch"},
      {"de_AT.UTF-8", "deutsch"},  // the same language
      {"fr_FR@euro",
       "fran\xC3\xA7"
       "ais"},
      {"en_US.UTF-8", "english"},
      {"de", "deutsch"},
      {"DE_de", "deutsch"},
      {"C.UTF-8", "english"},
      {"POSIX", "english"},
      {"", "english"},
      {"ja_JP.UTF-8", "english"},
      {"xx_XX", "english"},  // the broken file is never loaded
  };
  for (const Case& c : cases) {
    const auto [shown, problem] = Choose(std::nullopt, c.Locale);
    EXPECT_EQ(shown, c.Shown) << c.Locale;
    EXPECT_EQ(problem, "") << c.Locale;
  }
}

TEST_F(MigrateLanguage, LangOverridesTheLocale) {
  EXPECT_EQ(Choose("de", "en_GB.UTF-8").first, "deutsch");
  EXPECT_EQ(Choose("en", "de_DE.UTF-8").first, "english");
  EXPECT_EQ(Choose("fr_FR", "de_DE.UTF-8").first,
            "fran\xC3\xA7"
            "ais");
  // A code without a file: the locale's language, and a problem naming what there is.
  const auto [shown, problem] = Choose("es", "de_DE.UTF-8");
  EXPECT_EQ(shown, "deutsch");
  for (const char* part : {"\"es\"", "de (L de_DE)", "en (L en_GB)", "fr (L fr_FR)"})
    EXPECT_NE(problem.find(part), std::string::npos) << problem;
  EXPECT_EQ(problem.find("xx"), std::string::npos) << problem;
}

TEST_F(MigrateLanguage, WithoutFilesTheCompiledTextsStay) {
  TempFolder empty;
  // With no files nothing is loaded, FileName stays empty and the compiled text is returned.
  const TVelLanguageChoice choice = SelectMigrateLanguage(empty.Path(), std::nullopt, "en_GB");
  EXPECT_EQ(choice.FileName, "");
  EXPECT_EQ(MigrateText("TVelMigrate.Probe", "compiled"), "compiled");
  // An explicit code that finds no file is a problem even when the locale is empty.
  EXPECT_NE(SelectMigrateLanguage(empty.Path(), std::string("en"), "").Problem, "");
}

TEST(MigrateLanguageArgs, LangIsFoundBeforeParsing) {
  struct Case {
    std::vector<const char*> Args;
    std::optional<std::string> Code;
  };
  // The last --lang wins, and both "--lang X" and "--lang=X" count. A trailing "--lang" gives
  // nothing and is left for the parser, and nothing after "--" is read.
  const std::vector<Case> cases = {
      {{"p"}, std::nullopt},
      {{"p", "--lang", "de"}, "de"},
      {{"p", "--lang=en_GB", "--target-host", "x"}, "en_GB"},
      {{"p", "--lang", "de", "--lang", "en"}, "en"},
      {{"p", "--lang"}, std::nullopt},  // no value: the parser says so
      {{"p", "--", "--lang", "de"}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LangArgument(static_cast<int>(c.Args.size()), c.Args.data()), c.Code)
        << c.Args.size();
}

TEST(MigrateLanguageArgs, TheMessageLocaleFollowsThePosixOrder) {
  struct Case {
    const char* All;
    const char* Messages;
    const char* Lang;
    const char* Locale;
  };
  // LC_ALL wins unless it is empty, then LC_MESSAGES, then LANG; with none set the result is
  // empty.
  const std::vector<Case> cases = {
      {"de_DE", "en_GB", "fr_FR", "de_DE"},
      {"", "en_GB", "fr_FR", "en_GB"},
      {nullptr, nullptr, "fr_FR", "fr_FR"},
      {nullptr, nullptr, nullptr, ""},
  };
  const auto set = [](const char* name, const char* value) {
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  };
  for (const Case& c : cases) {
    set("LC_ALL", c.All);
    set("LC_MESSAGES", c.Messages);
    set("LANG", c.Lang);
    EXPECT_EQ(MessageLocale(), c.Locale);
  }
  // The variables are unset afterwards so these values do not reach later tests.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
    ::unsetenv(name);
}

TEST(MigrateText, WrapsAtBlanksAndKeepsLongWords) {
  // Width 9: "one two" is 7 characters, and adding " three" would make 13, so the line breaks
  // there.
  EXPECT_EQ(WrapText("one two three four", 9), "one two\nthree\nfour");
  // A word longer than the width stays whole on its own line.
  EXPECT_EQ(WrapText("a verylongword b", 4), "a\nverylongword\nb");
  // A newline in the text always breaks, and counting starts again after it.
  EXPECT_EQ(WrapText("first\nsecond line", 8), "first\nsecond\nline");
  // Characters, not bytes: "äöü äöü" fits 7.
  EXPECT_EQ(WrapText("\xC3\xA4\xC3\xB6\xC3\xBC \xC3\xA4\xC3\xB6\xC3\xBC", 7),
            "\xC3\xA4\xC3\xB6\xC3\xBC \xC3\xA4\xC3\xB6\xC3\xBC");
}

}  // namespace
