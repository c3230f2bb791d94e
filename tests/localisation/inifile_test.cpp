/*
 * Tests the INI reader and writer: a table of short texts fixes how LoadFromText splits lines into
 * headers and name=value entries and how ReadString matches names, and further tests cover section
 * order, sorted entries, text round trips and when a file-backed object writes itself back. An
 * object is built either empty and filled from text, or from a path it loads at once. In these
 * tests loading and reading leave Modified false, WriteString and AddKey set it, and only a
 * modified object is written on destruction or by UpdateFile.
 */
#include "localisation/vel_inifile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <random>

#include "localisation/temp_folder.h"
#include "text/vel_utils.h"

namespace {

// One parsing rule: the text to load, the section and key to look up, the expected result, and the
// label printed when the check fails.
struct ReadCase {
  const char* what;
  std::string text;
  const char* section;
  const char* key;
  std::optional<std::string> value;  // none: the default comes back
};

class IniReadTest : public ::testing::TestWithParam<ReadCase> {};

// Each case loads into a fresh object and reads with a marker default, so a missing entry shows as
// "<default>"; it also checks that neither loading nor reading marks the object modified.
TEST_P(IniReadTest, ReadsValueByTheFormatRules) {
  const ReadCase& c = GetParam();
  TVelIniFile ini;
  ini.LoadFromText(c.text);
  EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value.value_or("<default>")) << c.what;
  EXPECT_FALSE(ini.Modified());
}

// Line breaks are spelled out in each case because the reader takes CR LF, LF, CR and LF CR alike.
// Several cases share one text and differ only in the lookup: the repeated header [s] merges into
// [S], so "a" is found under "S" and "c" under "s".
const ReadCase kReadCases[] = {
    {"blanks around = belong to name and value", "[S]\r\nkey = value\r\n", "S", "key ", " value"},
    {"the name without its blank is another name", "[S]\r\nkey = value\r\n", "S", "key",
     std::nullopt},
    {"a byte-order mark spoils the first header", "\xEF\xBB\xBF[Global]\r\nVersion=1.0\r\n",
     "Global", "Version", std::nullopt},
    {"a byte-order mark spares later headers", "\xEF\xBB\xBF[Global]\r\nx=0\r\n[B]\r\nx=1\r\n", "B",
     "x", "1"},
    {"duplicate keys: the last value wins", "[S]\r\nk=1\r\nK=2\r\n", "S", "k", "2"},
    {"a repeated section is one section", "[S]\r\na=1\r\n[T]\r\nb=2\r\n[s]\r\nc=3\r\n", "S", "a",
     "1"},
    {"a repeated section collects later entries", "[S]\r\na=1\r\n[T]\r\nb=2\r\n[s]\r\nc=3\r\n", "s",
     "c", "3"},
    {"LF CR is one line break", "[S]\n\rk=1\n\rj=2\n\r", "S", "j", "2"},
    {"LF breaks", "[S]\nk=1\nj=2", "S", "k", "1"},
    {"CR breaks", "[S]\rk=1\rj=2", "S", "j", "2"},
    {"the last line needs no break", "[S]\r\nk=last", "S", "k", "last"},
    {"#x=1 is an entry", "[S]\r\n#x=1\r\n", "S", "#x", "1"},
    {"a semicolon means nothing", "[S]\r\n;k=1\r\n", "S", ";k", "1"},
    {"further = belong to the value", "[S]\r\nk=a=b\r\n", "S", "k", "a=b"},
    {"an empty value is a value", "[S]\r\nk=\r\n", "S", "k", ""},
    {"an empty name is a name", "[S]\r\n=v\r\n", "S", "", "v"},
    {"lines after [] are ignored", "[S]\r\na=1\r\n[]\r\nb=2\r\n", "S", "b", std::nullopt},
    {"lines before the first header are ignored", "b=2\r\n[S]\r\na=1\r\n", "S", "b", std::nullopt},
    {"a blank before [ makes no header", "[S]\r\n [T]\r\nx=1\r\n", "S", "x", "1"},
    {"a blank after ] makes no header", "[S]\r\n[T] \r\nx=1\r\n", "S", "x", "1"},
    {"section names keep their blanks", "[ S ]\r\nx=1\r\n", " S ", "x", "1"},
    {"section names compare case-insensitively", "[global]\r\nversion=1.0\r\n", "GLOBAL", "Version",
     "1.0"},
    {"umlauts compare case-insensitively", "[S]\r\n\xC4pfel=1\r\n", "S", "\xE4PFEL", "1"},
    {"a later name-only line keeps the value", "[S]\r\nk=1\r\nk\r\n", "S", "k", "1"},
    {"a later value replaces a name-only line", "[S]\r\nk\r\nk=2\r\n", "S", "k", "2"},
    {"a name-only line has no value", "[S]\r\nflag\r\n", "S", "flag", std::nullopt},
    {"[= is a header when it ends in ]", "[S]\r\n[a=b]\r\nc=1\r\n", "a=b", "c", "1"},
    {"a control character is kept", "[S]\r\nk=\t1\x01\r\n", "S", "k", "\t1\x01"},
};

INSTANTIATE_TEST_SUITE_P(Rules, IniReadTest, ::testing::ValuesIn(kReadCases));

TEST(IniFile, ListsSectionsInFileOrderAndSkipsComments) {
  TVelIniFile ini;
  // The comment, the blank line and the entries after [] are dropped, and [z] merges into [Z], so
  // two sections remain, each named as first spelled.
  ini.LoadFromText("[Z]\r\n#note\r\n\r\nflag\r\n[A]\r\nx=1\r\n[]\r\ny=2\r\n[z]\r\nb=3\r\n");
  ASSERT_EQ(ini.SectionCount(), 2u);
  EXPECT_EQ(ini.SectionName(0), "Z");
  EXPECT_EQ(ini.SectionName(1), "A");
  TVelIniItemList* z = ini.FindSection("z");
  ASSERT_NE(z, nullptr);
  ASSERT_EQ(z->Count(), 2u);  // "b" and "flag", the comment is gone
  // Entries are kept sorted by name, so "b" comes before "flag" even though "flag" was read first.
  EXPECT_EQ((*z)[0].Name, "b");
  EXPECT_TRUE((*z)[0].HasValue);
  EXPECT_EQ((*z)[1].Name, "flag");
  EXPECT_FALSE((*z)[1].HasValue);
  // An empty section name is not found, which matches the [] header being discarded on load.
  EXPECT_EQ(ini.FindSection(""), nullptr);
  EXPECT_EQ(ini.FindSection("missing"), nullptr);
}

TEST(IniFile, EntriesAreSortedAndLastHitFollowsInsertions) {
  TVelIniFile ini;
  // Loaded in the order d, b, C, a, the entries come back as "abCd": sorted without regard to
  // case.
  ini.LoadFromText("[S]\r\nd=4\r\nb=2\r\nC=3\r\na=1\r\n");
  TVelIniItemList* items = ini.FindSection("S");
  ASSERT_NE(items, nullptr);
  std::string order;
  for (const TVelIniItem& item : *items)
    order += item.Name;
  EXPECT_EQ(order, "abCd");
  // Repeated lookups across an insertion that moves the remembered entry.
  EXPECT_EQ(ini.ReadString("S", "c", ""), "3");
  EXPECT_EQ(ini.ReadString("S", "C", ""), "3");
  // Inserting "a0" sorts it between "a" and "b", which moves "C" one place up; the next read of
  // "c" must still find it at its new place.
  ini.WriteString("S", "a0", "x");
  EXPECT_EQ(ini.ReadString("S", "c", ""), "3");
  EXPECT_EQ(ini.ReadString("S", "a0", ""), "x");
}

TEST(IniFile, EntryOrderFollowsCompareTextAnsiOverAllBytes) {
  // A fixed seed gives the same 500 names on every run; bytes run from 1 to 255, so none is zero,
  // and CR, LF and = are skipped below. Names have one to four bytes before skipping and may
  // repeat, in which case a later write replaces the value.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(1, 255);
  TVelIniFile ini;
  for (int i = 0; i < 500; ++i) {
    std::string name;
    for (int n = byte(random) % 4; n >= 0; --n) {
      const char c = static_cast<char>(byte(random));
      if (c != '\r' && c != '\n' && c != '=') name += c;
    }
    ini.WriteString("S", name, std::to_string(i));
  }
  TVelIniItemList& items = *ini.FindSection("S");
  // Strictly less than zero: names that differ only in case were merged into one entry by
  // WriteString, so no two neighbours compare equal.
  for (size_t i = 1; i < items.Count(); ++i) {
    EXPECT_LT(CompareTextAnsi(items[i - 1].Name, items[i].Name), 0) << i;
  }
  for (size_t i = 0; i < items.Count(); ++i) {
    const std::string name = items[i].Name;
    // Reading the upper-cased name must reach the same entry, so lookup folds case the same way as
    // the sort order.
    EXPECT_EQ(ini.ReadString("S", UpperCaseAnsi(name), "<none>"), items[i].Value);
  }
}

TEST(IniFile, WritesSectionsInOrderAndEntriesSorted) {
  TVelIniFile ini;
  // Given as b, a, c, the entries are saved sorted; AddKey writes the name-only line "c" and
  // leaves the value 1 of the existing "a". Each section ends with a blank line, and sections keep
  // the order in which they were created.
  ini.WriteString("Z", "b", "2");
  ini.WriteString("Z", "a", "1");
  ini.AddKey("Z", "c");
  ini.AddKey("Z", "a");  // present: keeps its value
  ini.WriteString("A", "x", "");
  EXPECT_TRUE(ini.Modified());
  EXPECT_EQ(ini.SaveToText(), "[Z]\r\na=1\r\nb=2\r\nc\r\n\r\n[A]\r\nx=\r\n\r\n");
}

TEST(IniFile, WrittenTextReadsBackTheSame) {
  // The text mixes a byte-order mark, junk before the first header, all four break styles, a
  // comment, #x=1, a name-only line, a " [no header]" line, a [] block and a repeated section.
  const std::string text =
      "\xEF\xBB\xBFjunk\r\n[Global]\nVersion=1.0 \n[Strings]\r\nkey = value\n\rK=\r\n#c\r\n"
      "#x=1\r\nname only\r\n [no header]\r\n[]\r\nlost=1\r\n[strings]\r\nz=a=b\r";
  TVelIniFile first;
  first.LoadFromText(text);
  const std::string written = first.SaveToText();
  TVelIniFile second;
  second.LoadFromText(written);
  // Saving the reloaded text must give the same bytes, so one load and save already brings the
  // text to its final form.
  EXPECT_EQ(second.SaveToText(), written);
  EXPECT_EQ(second.ReadString("Strings", "key ", ""), " value");
  EXPECT_EQ(second.ReadString("Strings", "z", ""), "a=b");
  EXPECT_EQ(second.ReadString("Strings", "#x", ""), "1");
  // lost=1 followed the [] header, so the first load dropped it and it cannot come back.
  EXPECT_EQ(second.ReadString("Strings", "lost", "-"), "-");
}

TEST(IniFile, MissingFileIsEmptyAndNotCreatedUnlessModified) {
  TempFolder folder;
  const std::string file = folder.File("none.ini");
  {
    // Built from a path that does not exist: no sections, and lookups give their default.
    TVelIniFile ini(file);
    EXPECT_EQ(ini.SectionCount(), 0u);
    EXPECT_EQ(ini.ReadString("S", "k", "d"), "d");
  }
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(IniFile, ModifiedFileIsWrittenBackOnDestruction) {
  TempFolder folder;
  const std::string file = folder.Write("a.ini", "[S]\nb=2\n");
  {
    TVelIniFile ini(file);
    EXPECT_FALSE(ini.Modified());
    // These changes set Modified, so the destructor at the closing brace writes the file, with CR
    // LF breaks and the entries of [S] sorted.
    ini.WriteString("S", "a", "1");
    ini.AddKey("T", "flag");
  }
  EXPECT_EQ(folder.Read("a.ini"), "[S]\r\na=1\r\nb=2\r\n\r\n[T]\r\nflag\r\n\r\n");
  TVelIniFile again(file);
  EXPECT_EQ(again.ReadString("S", "a", ""), "1");
  EXPECT_FALSE(again.Modified());
}

TEST(IniFile, UnmodifiedFileIsLeftAsItIs) {
  TempFolder folder;
  const std::string original = "[S]\nb = 2\n#c\n";
  const std::string file = folder.Write("a.ini", original);
  { TVelIniFile ini(file); }
  EXPECT_EQ(folder.Read("a.ini"), original);
}

TEST(IniFile, UpdateFileClearsModifiedAndReportsFailure) {
  TempFolder folder;
  TVelIniFile ini(folder.File("a.ini"));
  ini.WriteString("S", "k", "v");
  // UpdateFile writes the pending change at once and clears Modified.
  ini.UpdateFile();
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(folder.Read("a.ini"), "[S]\r\nk=v\r\n\r\n");

  TVelIniFile nowhere(folder.File("missing-folder/a.ini"));
  nowhere.WriteString("S", "k", "v");
  // The folder does not exist, so creating the file throws EFCreateError and Modified stays set.
  EXPECT_THROW(nowhere.UpdateFile(), EFCreateError);
  EXPECT_TRUE(nowhere.Modified());
}

}  // namespace
