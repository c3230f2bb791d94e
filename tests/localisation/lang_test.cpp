/*
 * Tests the language object: Load reads an INI-style language file whose [Global] section must
 * carry the version it accepts, then fills the icon, strings, class properties and format
 * settings, and a failed load leaves the language already loaded in place. Further tests cover
 * Clear, Assign and the round trip through an ini object, the class-property queries used when
 * walking forms, Apply with its form translator and change handlers, picking a file by locale,
 * listing a folder, and the process-wide object reached through CreateVelLang, VelLangText and
 * DestroyVelLang, also from several threads.
 */
#include "localisation/vel_lang.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "localisation/temp_folder.h"
#include "text/vel_utils.h"

namespace {

// Built with an explicit length of 16 because the bytes include zeros, at which a plain literal
// would end.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

// A language file: the header, then whatever the case adds.
std::string LangFile(std::string_view locale, std::string_view language, std::string_view more,
                     std::string_view version = "1.0") {
  // Every [Global] field is written; the version defaults to "1.0", which Load accepts, and tests
  // pass another version to make a load fail.
  std::string text = "[Global]\r\nVersion=" + std::string(version) +
                     "\r\nLanguage=" + std::string(language) + "\r\nLocale=" + std::string(locale) +
                     "\r\nAuthor=A. Uthor\r\nCompany=ZRK\r\n";
  text += more;
  return text;
}

class LangTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder, so file names can repeat across tests.
  TempFolder folder_;
};

TEST_F(LangTest, LoadsGlobalStringsAndClassProperties) {
  const std::string file = folder_.Write(
      "TickoraConverter_en.mnLang",
      LangFile("en_GB", "English",
               "[Icon]\r\nPng=" + Base64Encode(kPng, false) +
                   "\r\n[Strings]\r\nTVelConverter.ZRKLoginError=Login failed: %s\r\n"
                   "TVelConverter.Ok=\r\nTVelConverter.Close\r\n"
                   "[ClassProperties]\r\nTVelConverter.cxButtonNext.Caption=&Next\r\n"));
  TVelLang lang;
  lang.Load(file);
  EXPECT_EQ(lang.FileName(), file);
  EXPECT_EQ(lang.Global().Language, "English");
  EXPECT_EQ(lang.Global().Locale, "en_GB");
  EXPECT_EQ(lang.Global().Author, "A. Uthor");
  EXPECT_EQ(lang.Global().Company, "ZRK");
  EXPECT_EQ(lang.Global().Version, "1.0");
  EXPECT_EQ(lang.Icon(), kPng);
  // Three strings are counted though only one has usable text: the empty value and the name-only
  // line are kept, yet GetText gives the default for both.
  EXPECT_EQ(lang.StringCount(), 3u);
  // String keys match without regard to case.
  EXPECT_EQ(lang.GetText("tvelconverter.zrkloginerror", "x"), "Login failed: %s");
  EXPECT_EQ(lang.GetText("TVelConverter.Ok", "OK"), "OK");               // empty value
  EXPECT_EQ(lang.GetText("TVelConverter.Close", "Beenden"), "Beenden");  // name only
  EXPECT_EQ(lang.GetText("TVelConverter.Missing", "Fehlt"), "Fehlt");
  EXPECT_EQ(lang.GetClassProperty("TVelConverter.cxButtonNext.Caption"), "&Next");
  // Only the full key matches; a leading part of a property name gives an empty string.
  EXPECT_EQ(lang.GetClassProperty("TVelConverter.cxButtonNext"), "");
}

TEST_F(LangTest, IconThatIsNoPngIsDropped) {
  // The icon decodes to bytes that are not a PNG, so it is dropped while the rest of the file
  // still loads.
  const std::string file = folder_.Write(
      "a.mnLang", LangFile("en_GB", "English", "[Icon]\r\nPng=" + Base64Encode("GIF89a", false)));
  TVelLang lang;
  lang.Load(file);
  EXPECT_EQ(lang.Global().Language, "English");
  EXPECT_TRUE(lang.Icon().empty());
}

TEST_F(LangTest, WrongVersionKeepsThePreviousLanguage) {
  const std::string good = folder_.Write(
      "good.mnLang", LangFile("en_GB", "English", "[Strings]\r\nTVelConverter.Ok=Okay\r\n"));
  // The byte-order mark stands before [Global], and by the INI rules that header is then not read,
  // so the version is missing. "Fran\xE7" and "ais" are separate literals because a hex escape
  // takes every following hex digit, and a is one.
  const std::string bom = "\xEF\xBB\xBF" + LangFile("fr_FR",
                                                    "Fran\xE7"
                                                    "ais",
                                                    "");
  // Every case must fail with the same message, whether the version has a trailing blank, is
  // another number, cannot be read, or the file is missing or empty.
  struct Case {
    const char* what;
    std::string file;
  } cases[] = {
      {"version followed by a blank",
       folder_.Write("blank.mnLang", LangFile("fr_FR", "Fr", "", "1.0 "))},
      {"version 2.0", folder_.Write("two.mnLang", LangFile("fr_FR", "Fr", "", "2.0"))},
      {"byte-order mark", folder_.Write("bom.mnLang", bom)},
      {"missing file", folder_.File("missing.mnLang")},
      {"empty file", folder_.Write("empty.mnLang", "")},
  };
  TVelLang lang;
  lang.Load(good);
  for (const Case& c : cases) {
    try {
      lang.Load(c.file);
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const EVelLangException& e) {
      EXPECT_STREQ(e.what(), "Unknown file version.") << c.what;
    }
    // After each failure the earlier file name, locale and strings stay in force.
    EXPECT_EQ(lang.FileName(), good) << c.what;
    EXPECT_EQ(lang.Global().Locale, "en_GB") << c.what;
    EXPECT_EQ(lang.GetText("TVelConverter.Ok", "OK"), "Okay") << c.what;
  }
}

// Loading the path already loaded returns without reading it, so the changed text is seen only
// after Clear.
TEST_F(LangTest, SameFileIsNotReadAgain) {
  const std::string file = folder_.Write(
      "a.mnLang", LangFile("en_GB", "English", "[Strings]\r\nTVelConverter.Ok=First\r\n"));
  TVelLang lang;
  lang.Load(file);
  folder_.Write("a.mnLang",
                LangFile("en_GB", "English", "[Strings]\r\nTVelConverter.Ok=Second\r\n"));
  lang.Load(file);
  EXPECT_EQ(lang.GetText("TVelConverter.Ok", "OK"), "First");
  lang.Clear();
  lang.Load(file);
  EXPECT_EQ(lang.GetText("TVelConverter.Ok", "OK"), "Second");
}

TEST_F(LangTest, ChoosingABrokenListEntry) {
  // A broken file is listed with an empty file name; choosing it does nothing while no language
  // is loaded and fails while one is.
  TVelLang lang;
  EXPECT_NO_THROW(lang.Load(""));
  EXPECT_EQ(lang.FileName(), "");
  lang.Load(folder_.Write("a.mnLang", LangFile("en_GB", "English", "")));
  // With a language loaded, the empty name throws, and the loaded language stays.
  EXPECT_THROW(lang.Load(""), EVelLangException);
  EXPECT_EQ(lang.Global().Language, "English");
}

TEST_F(LangTest, LocalesFillTheFormatSettings) {
  const std::string file = folder_.Write(
      "a.mnLang",
      LangFile("en_GB", "English",
               "[Locales]\r\nDecimalSeparator=\r\nThousandSeparator=;x\r\nTimeSeparator=-\r\n"
               "ShortDayNames=So, Mo\r\nLongDayNames=\r\n"
               "ShortMonthNames=1,2,3,4,5,6,7,8,9,10,11,12,13\r\nCurrencyString=EUR\r\n"
               "ShortDateFormat=dd/mm/yyyy\r\nTimeAMString=am\r\nTimePMString=pm\r\n"));
  TVelLang lang;
  lang.Load(file);
  const TVelFormatSettings fs = lang.FormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, ',');   // present but empty
  EXPECT_EQ(fs.ThousandSeparator, ';');  // first character
  EXPECT_EQ(fs.DateSeparator, '.');      // missing
  EXPECT_EQ(fs.TimeSeparator, '-');
  // ShortDayNames is split at commas, the blank after the comma in "So, Mo" is dropped, and the
  // list is filled up to seven with empty names.
  const std::array<std::string, 7> days{"So", "Mo", "", "", "", "", ""};
  EXPECT_EQ(fs.ShortDayNames, days);
  // A present but empty list leaves all seven names empty, not the defaults.
  EXPECT_EQ(fs.LongDayNames, (std::array<std::string, 7>{}));
  EXPECT_EQ(fs.ShortMonthNames[11], "12");  // the thirteenth name is ignored
  // Missing name lists are empty as well, unlike a missing DateSeparator, which falls back to '.'.
  EXPECT_EQ(fs.LongMonthNames, (std::array<std::string, 12>{}));
  EXPECT_EQ(fs.CurrencyString, "EUR");
  EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");
  // A missing date format is empty too.
  EXPECT_EQ(fs.LongDateFormat, "");
  EXPECT_EQ(fs.TimeAMString, "am");
  EXPECT_EQ(fs.TimePMString, "pm");
  // Not in the file: the currency layout of the user's locale.
  EXPECT_EQ(fs.CurrencyDecimals, DefaultFormatSettings().CurrencyDecimals);
  EXPECT_EQ(fs.CurrencyFormat, DefaultFormatSettings().CurrencyFormat);
}

TEST_F(LangTest, ClearReturnsToTheBuiltInState) {
  const std::string file = folder_.Write(
      "a.mnLang",
      LangFile("en_GB", "English",
               "[Locales]\r\nDecimalSeparator=.\r\n[Strings]\r\nTVelConverter.Ok=Okay\r\n"
               "[ClassProperties]\r\nTVelConverter.Caption=Converter\r\n"));
  TVelLang lang;
  lang.Load(file);
  // Clear drops the file name and locale, keeps the version "1.0" and returns the format settings
  // to the defaults.
  lang.Clear();
  EXPECT_EQ(lang.FileName(), "");
  EXPECT_EQ(lang.Global().Locale, "");
  EXPECT_EQ(lang.Global().Version, "1.0");
  EXPECT_EQ(lang.GetText("TVelConverter.Ok", "OK"), "OK");
  EXPECT_FALSE(lang.HasAnyClassProperties());
  EXPECT_EQ(lang.FormatSettings(), DefaultFormatSettings());
}

TEST_F(LangTest, KeysDifferingInCaseAreOneKeyAndTheLaterWins) {
  const std::string file = folder_.Write(
      "a.mnLang", LangFile("en_GB", "English",
                           "[Strings]\r\nTVelConverter.Ok=First\r\ntvelconverter.OK=Later\r\n"));
  TVelLang lang;
  lang.Load(file);
  // Keys that differ only in case merge into one entry and the later value wins, as in the INI
  // reader.
  EXPECT_EQ(lang.StringCount(), 1u);
  EXPECT_EQ(lang.GetText("TVELCONVERTER.OK", "OK"), "Later");
}

TEST_F(LangTest, ClassPropertyQueriesForTheFormWalk) {
  const std::string file = folder_.Write(
      "a.mnLang",
      LangFile("en_GB", "English",
               "[ClassProperties]\r\nTVelConverter.cxButtonNext.Caption=&Next\r\n"
               "TVelForm.cxButtonNext.Caption=&Forward\r\nTVelForm.Caption=Form\r\n"
               "TVelConverter.Caption=\r\nTVelConverter.cxComboBoxLanguages.Properties.Items[0]."
               "Description=English\r\n"));
  TVelLang lang;
  lang.Load(file);
  // TForm has no properties and is left out; the two classes that have some keep their given
  // order.
  const std::vector<std::string> names =
      lang.ClassNamesWithProperties({"TVelConverter", "TVelForm", "TForm"});
  EXPECT_EQ(names, (std::vector<std::string>{"TVelConverter", "TVelForm"}));
  // The most derived class with a non-empty entry wins.
  EXPECT_EQ(lang.LookupClassProperty(names, "cxButtonNext.Caption"), "&Next");
  // TVelConverter.Caption is present but empty, so the lookup moves on to TVelForm.
  EXPECT_EQ(lang.LookupClassProperty(names, "Caption"), "Form");
  // No class has Hint, so the result is empty.
  EXPECT_EQ(lang.LookupClassProperty(names, "Hint"), "");

  // A prefix matches when some key starts with it, compared without regard to case; no dot
  // boundary is needed, since "tvelconverter.CXBUTTON" matches cxButtonNext, while "cxButtonX",
  // "CaptionX", "Items[1]" and "TVelConvertes" start no key. "A" and "Z" fall before and after
  // every key.
  struct PrefixCase {
    const char* prefix;
    bool expected;
  } cases[] = {
      {"TVelConverter", true},
      {"tvelconverter.CXBUTTON", true},
      {"TVelConverter.cxComboBoxLanguages.Properties.Items[0]", true},
      {"TVelConverter.cxComboBoxLanguages.Properties.Items[1]", false},
      {"TVelConverter.cxButtonNext.Caption", true},
      {"TVelConverter.cxButtonNext.CaptionX", false},
      {"TVelConverter.cxButtonX", false},
      {"TVelConvertes", false},
      {"A", false},
      {"Z", false},
  };
  for (const PrefixCase& c : cases) {
    EXPECT_EQ(lang.HasClassProperties(c.prefix), c.expected) << c.prefix;
  }
  // An empty path asks whether any listed class has properties at all;
  // "cxComboBoxLanguages.Properties" is found under TVelConverter, and no key has "Font".
  EXPECT_TRUE(lang.HasClassPropertiesFor(names, ""));
  EXPECT_TRUE(lang.HasClassPropertiesFor(names, "cxComboBoxLanguages.Properties"));
  EXPECT_FALSE(lang.HasClassPropertiesFor(names, "Font"));
}

TEST_F(LangTest, SavedLanguageLoadsBackTheSame) {
  const std::string file = folder_.Write(
      "a.mnLang",
      LangFile("en_GB", "English",
               "[Icon]\r\nPng=" + Base64Encode(kPng, false) +
                   "\r\n[Locales]\r\nDecimalSeparator=.\r\nShortDayNames=Su,Mo,Tu\r\n"
                   "LongDateFormat=dddd, mmmm d, yyyy\r\n[Strings]\r\nB=2\r\na=1\r\nc=\r\n"
                   "[ClassProperties]\r\nTVelForm.Caption=Form\r\n"));
  TVelLang lang;
  lang.Load(file);
  TVelIniFile ini;
  lang.SaveToIni(ini);
  TVelLang copy;
  copy.LoadFromIni(ini);
  EXPECT_EQ(copy.Global().Language, "English");
  EXPECT_EQ(copy.Icon(), kPng);
  EXPECT_EQ(copy.FormatSettings(), lang.FormatSettings());
  EXPECT_EQ(copy.StringCount(), 3u);
  // "b" finds the key saved as "B": string keys still match without regard to case after the round
  // trip.
  EXPECT_EQ(copy.GetText("b", ""), "2");
  EXPECT_EQ(copy.GetClassProperty("TVelForm.Caption"), "Form");
  // Saving fills ShortDayNames up to seven names, so three names are written with four trailing
  // commas.
  EXPECT_EQ(ini.ReadString("Locales", "ShortDayNames", ""), "Su,Mo,Tu,,,,");

  TVelLang assigned;
  assigned.Assign(lang);
  EXPECT_EQ(assigned.FileName(), "");  // a copy belongs to no file
  EXPECT_EQ(assigned.Global().Locale, "en_GB");
  EXPECT_EQ(assigned.FormatSettings(), lang.FormatSettings());
  EXPECT_EQ(assigned.GetText("A", ""), "1");
  EXPECT_EQ(assigned.GetClassProperty("TVelForm.Caption"), "Form");
}

TEST_F(LangTest, ApplyTranslatesFormsOnceCallsHandlersInOrderAndInstallsFormats) {
  const std::string file = folder_.Write(
      "a.mnLang", LangFile("en_GB", "English",
                           "[Locales]\r\nDecimalSeparator=.\r\nShortDateFormat=dd/mm/yyyy\r\n"));
  TVelLang lang;
  lang.Load(file);
  std::vector<std::string> calls;
  // Two separate objects supply two addresses to mark; their values are not read.
  const int formA = 0, formB = 0;
  lang.SetFormTranslator([&](TVelLang& l) {
    std::string walk = "forms ";
    // Inside Apply, MarkVisited is true the first time an address is seen and false after that, so
    // the walk records "AB-".
    walk += l.MarkVisited(&formA) ? "A" : "-";
    walk += l.MarkVisited(&formB) ? "B" : "-";
    walk += l.MarkVisited(&formA) ? "A" : "-";
    calls.push_back(walk);
  });
  // Handlers run in the order added; Add returns an id that Remove takes.
  lang.ChangedEvents().Add([&](TVelLang& l) { calls.push_back("first " + l.Global().Locale); });
  const int second = lang.ChangedEvents().Add([&](TVelLang&) { calls.push_back("second"); });
  lang.ChangedEvents().Add([&](TVelLang&) { calls.push_back("third"); });
  // Apply installs the global format settings, so the test keeps the old ones to restore at the
  // end.
  const TVelFormatSettings before = VelFormatSettings();
  lang.Apply();
  // The form translator runs before the change handlers, and the first handler already sees the
  // loaded locale.
  EXPECT_EQ(calls, (std::vector<std::string>{"forms AB-", "first en_GB", "second", "third"}));
  EXPECT_EQ(VelFormatSettings().DecimalSeparator, '.');
  EXPECT_EQ(VelFormatSettings().ShortDateFormat, "dd/mm/yyyy");
  // Outside Apply there is no visited list.
  EXPECT_TRUE(lang.MarkVisited(&formA));
  EXPECT_TRUE(lang.MarkVisited(&formA));

  calls.clear();
  // After the second handler is removed the others still run in order, and the visited list starts
  // empty on the second Apply, giving "AB-" again.
  lang.ChangedEvents().Remove(second);
  lang.Apply();
  EXPECT_EQ(calls, (std::vector<std::string>{"forms AB-", "first en_GB", "third"}));
  // Restore the global settings that Apply replaced, so later tests see the defaults.
  SetVelFormatSettings(before);
}

// When the translator throws out of Apply the visited list is still dropped: afterwards
// MarkVisited is true for the same address each time.
TEST_F(LangTest, FailingFormTranslatorDropsTheVisitedList) {
  TVelLang lang;
  const int form = 0;
  lang.SetFormTranslator([&](TVelLang& l) {
    l.MarkVisited(&form);
    throw std::runtime_error("walk failed");
  });
  EXPECT_THROW(lang.Apply(), std::runtime_error);
  EXPECT_TRUE(lang.MarkVisited(&form));
  EXPECT_TRUE(lang.MarkVisited(&form));
}

class SelectLanguageTest : public LangTest {
 protected:
  // Each file's Ok string equals its language name, so a test can tell which file was loaded.
  std::string Write(std::string_view name, std::string_view locale, std::string_view language) {
    return folder_.Write(
        name, LangFile(locale, language, "[Strings]\r\nTVelConverter.Ok=" + std::string(language)));
  }
};

TEST_F(SelectLanguageTest, FirstListedFileOfTheLocaleIsLoaded) {
  // de2 is written first, yet de1 is the one chosen for de_DE.
  Write("TickoraConverter_de2.mnLang", "de_DE", "Deutsch 2");
  Write("TickoraConverter_de1.mnLang", "de_DE", "Deutsch 1");
  Write("TickoraConverter_en.mnLang", "en_GB", "English");
  TVelLang lang;
  EXPECT_TRUE(SelectLanguageByLocale(folder_.Path(), kVelLangFileMask, "de_DE", lang));
  EXPECT_EQ(lang.Global().Language, "Deutsch 1");
  EXPECT_EQ(lang.GetText("TVelConverter.Ok", "OK"), "Deutsch 1");
  // The same locale again: nothing to do.
  EXPECT_FALSE(SelectLanguageByLocale(folder_.Path(), kVelLangFileMask, "de_DE", lang));
  EXPECT_TRUE(SelectLanguageByLocale(folder_.Path(), kVelLangFileMask, "en_GB", lang));
  EXPECT_EQ(lang.Global().Language, "English");
  // An unknown locale falls back to German.
  EXPECT_TRUE(SelectLanguageByLocale(folder_.Path(), kVelLangFileMask, "fr_FR", lang));
  EXPECT_EQ(lang.Global().Language, "Deutsch 1");
}

TEST_F(SelectLanguageTest, NoMatchingFileLoadsNothing) {
  Write("TickoraConverter_en.mnLang", "en_GB", "English");
  Write("Other_de.mnLang", "de_DE", "Deutsch");  // outside the mask
  // This file matches the mask but has a wrong version, so no de_DE file can be loaded.
  folder_.Write("TickoraConverter_bad.mnLang", LangFile("de_DE", "Kaputt", "", "2.0"));
  TVelLang lang;
  // Nothing loads: false, and lang keeps no file and no strings.
  EXPECT_FALSE(SelectLanguageByLocale(folder_.Path(), kVelLangFileMask, "de_DE", lang));
  EXPECT_EQ(lang.FileName(), "");
  EXPECT_EQ(lang.GetText("TVelConverter.Ok", "OK"), "OK");
  TempFolder empty;
  // A folder that does not exist also gives false rather than an exception.
  EXPECT_FALSE(SelectLanguageByLocale(empty.Path() + "missing", kVelLangFileMask, "de_DE", lang));
}

TEST_F(LangTest, EnumeratorListsBrokenFilesAsEmptyEntries) {
  // Here [Icon] comes before [Global]; the file still loads with its icon.
  folder_.Write("TickoraConverter_a.mnLang", "[Icon]\r\nPng=" + Base64Encode(kPng, false) + "\r\n" +
                                                 LangFile("de_DE", "Deutsch", ""));
  folder_.Write("TickoraConverter_b.mnLang", "[Icon]\r\nPng=" + Base64Encode(kPng, false) + "\r\n" +
                                                 LangFile("xx_XX", "Broken", "", "1.1"));
  folder_.Write("TickoraConverter_c.mnLang", LangFile("en_GB", "English", ""));
  folder_.Write("TickoraConverter_c.mnLang.bak", LangFile("en_GB", "Backup", ""));
  std::filesystem::create_directory(folder_.File("TickoraConverter_dir.mnLang"));
  TVelLangEnumerator languages;
  languages.Enumerate(folder_.Path(), kVelLangFileMask);
  // Three entries: a, b and c; the .bak file and the directory are not listed.
  ASSERT_EQ(languages.Count(), 3u);
  EXPECT_EQ(languages.Items(0).Global().Language, "Deutsch");
  EXPECT_EQ(languages.Items(0).FileName(), folder_.File("TickoraConverter_a.mnLang"));
  EXPECT_EQ(languages.Items(0).Icon(), kPng);
  // b has version 1.1, so it is listed with an empty file name, language, locale and icon, though
  // its icon section is valid.
  const TVelLangBase& broken = languages.Items(1);
  EXPECT_EQ(broken.FileName(), "");
  EXPECT_EQ(broken.Global().Language, "");
  EXPECT_EQ(broken.Global().Locale, "");
  EXPECT_TRUE(broken.Icon().empty());
  EXPECT_EQ(languages.Items(2).Global().Language, "English");
  // A second listing starts afresh.
  languages.Enumerate(folder_.Path() + "nothing-here", kVelLangFileMask);
  EXPECT_EQ(languages.Count(), 0u);
}

class GlobalLangTest : public LangTest {
 protected:
  // Each test destroys the process-wide object, so the next one starts with none.
  void TearDown() override { DestroyVelLang(); }
};

TEST_F(GlobalLangTest, LookupsFollowTheGlobalObjectsLife) {
  const std::string file = folder_.Write(
      "a.mnLang",
      LangFile("en_GB", "English", "[Strings]\r\nTVelConverter.ZRKLoginError=Login failed\r\n"));
  // Before CreateVelLang there is no object and VelLangText gives the default.
  ASSERT_EQ(VelLang(), nullptr);
  EXPECT_EQ(VelLangText("TVelConverter.ZRKLoginError", "Anmeldung fehlgeschlagen"),
            "Anmeldung fehlgeschlagen");
  TVelLang& lang = CreateVelLang();
  EXPECT_EQ(&CreateVelLang(), &lang);  // one object
  // A created object with nothing loaded still gives the default.
  EXPECT_EQ(VelLangText("TVelConverter.ZRKLoginError", "Anmeldung fehlgeschlagen"),
            "Anmeldung fehlgeschlagen");
  lang.Load(file);
  // Through the global object, lookups match without regard to case.
  EXPECT_EQ(VelLangText("tvelconverter.zrkloginerror", "Anmeldung fehlgeschlagen"), "Login failed");
  DestroyVelLang();
  EXPECT_EQ(VelLang(), nullptr);
  // After DestroyVelLang lookups fall back to the default again.
  EXPECT_EQ(VelLangText("TVelConverter.ZRKLoginError", "Anmeldung fehlgeschlagen"),
            "Anmeldung fehlgeschlagen");
}

TEST_F(GlobalLangTest, LookupsFromThreadsWhileLanguagesChange) {
  const std::string en = folder_.Write(
      "en.mnLang", LangFile("en_GB", "English", "[Strings]\r\nTVelConverter.Ok=Okay\r\n"));
  const std::string fr = folder_.Write(
      "fr.mnLang", LangFile("fr_FR", "French", "[Strings]\r\nTVelConverter.Ok=D'accord\r\n"));
  const std::string bad = folder_.Write("bad.mnLang", LangFile("xx", "Bad", "", "0.9"));
  TVelLang& lang = CreateVelLang();
  lang.Load(en);
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    // Each reader checks that the known key gives the text of one of the two languages and that a
    // missing key gives its default.
    readers.emplace_back([&] {
      while (!stop) {
        const std::string text = VelLangText("TVelConverter.Ok", "OK");
        if (text != "Okay" && text != "D'accord") ++wrong;
        if (VelLangText("TVelConverter.Missing", "Fehlt") != "Fehlt") ++wrong;
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    lang.Load(i % 2 ? en : fr);
    // A failed load between switches must leave the previous language readable for the readers.
    EXPECT_THROW(lang.Load(bad), EVelLangException);
  }
  stop = true;
  for (std::thread& reader : readers)
    reader.join();
  // No reader may have seen any other text during the switches.
  EXPECT_EQ(wrong, 0);
}

TEST_F(GlobalLangTest, LookupsFromThreadsWhileTheGlobalObjectComesAndGoes) {
  const std::string en = folder_.Write(
      "en.mnLang", LangFile("en_GB", "English", "[Strings]\r\nTVelConverter.Ok=Okay\r\n"));
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 2; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        // While the object is created, loaded and destroyed 100 times, a reader must get either
        // the loaded text or the default "OK", nothing else.
        const std::string text = VelLangText("TVelConverter.Ok", "OK");
        if (text != "Okay" && text != "OK") ++wrong;
      }
    });
  }
  for (int i = 0; i < 100; ++i) {
    CreateVelLang().Load(en);
    DestroyVelLang();
  }
  stop = true;
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
