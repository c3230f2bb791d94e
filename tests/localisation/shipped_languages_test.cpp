// The language files that ship with the program (Languages/), read the way the program reads
// them: the German file must say exactly what the program says without it, the English one must
// cover every text of the German one, and both must be bytes the reader takes as they are.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "localisation/source_texts.h"
#include "localisation/vel_inifile.h"
#include "localisation/vel_lang.h"
#include "localisation/vel_setresstrings.h"
#include "text/vel_utils.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = TICKORA_SOURCE_DIR;
const fs::path kShippedDir = kSourceDir / "Languages";
const fs::path kInstalledDir = fs::path(TICKORA_BINARY_DIR) / "bin" / "Languages";

struct Shipped {
  const char* File;
  const char* Locale;
  const char* Language;
  char DecimalSeparator;
  const char* FirstLongMonth;
};

const Shipped kShipped[] = {
    {"TickoraConverter_de.mnLang", "de_DE", "Deutsch", ',', "Januar"},
    {"TickoraConverter_en.mnLang", "en_GB", "English", '.', "January"},
};

std::string Path(const Shipped& s) {
  return (kShippedDir / s.File).string();
}

// name -> value of one section, read by the program's INI reader.
std::map<std::string, std::string> Section(const std::string& file, std::string_view section) {
  TVelLangIniFile ini(file);
  std::map<std::string, std::string> entries;
  if (TVelIniItemList* items = ini.FindSection(section)) {
    for (const TVelIniItem& item : *items)
      entries[item.Name] = item.Value;
  }
  return entries;
}

// The "%s"/"%d" placeholders of a text, in order ("%%" is none).
std::string Placeholders(std::string_view text) {
  std::string result;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      ++i;
      continue;
    }
    result += text.substr(i, 2);
    result += ' ';
  }
  return result;
}

size_t Accelerators(std::string_view text) {
  size_t count = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] != '&') ++count;
    ++i;
  }
  return count;
}

uint32_t BigEndian32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Walks the PNG's chunks (checking every CRC), inflates the image data and checks that it holds
// exactly the rows the header announces; returns "" or what is wrong.
std::string CheckPng(const std::string& png, uint32_t& width, uint32_t& height) {
  if (!png.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "no PNG signature";
  size_t at = 8;
  std::string idat;
  int bitDepth = 0, colourType = -1;
  bool ended = false;
  while (!ended) {
    if (at + 12 > png.size()) return "chunk past the end";
    const uint32_t length = BigEndian32(png, at);
    if (length > png.size() - at - 12) return "chunk past the end";
    const std::string type = png.substr(at + 4, 4);
    const std::string data = png.substr(at + 8, length);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
    if (crc != BigEndian32(png, at + 8 + length)) return "bad CRC in " + type;
    if (type == "IHDR") {
      if (length != 13) return "bad IHDR";
      width = BigEndian32(data, 0);
      height = BigEndian32(data, 4);
      bitDepth = static_cast<unsigned char>(data[8]);
      colourType = static_cast<unsigned char>(data[9]);
      if (data[12] != 0) return "interlaced";
    } else if (type == "IDAT") {
      idat += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  const std::map<int, int> channels{{0, 1}, {2, 3}, {3, 1}, {4, 2}, {6, 4}};
  if (!channels.contains(colourType) || bitDepth == 0) return "bad colour type";
  if (width == 0 || height == 0) return "empty image";
  const std::string pixels = ZDecompressText(idat);
  const size_t rowBytes = (static_cast<size_t>(width) * channels.at(colourType) * bitDepth + 7) / 8;
  if (pixels.size() != height * (rowBytes + 1)) return "image data of the wrong size";
  for (uint32_t row = 0; row < height; ++row) {
    if (static_cast<unsigned char>(pixels[row * (rowBytes + 1)]) > 4) return "bad row filter";
  }
  return "";
}

class ShippedLanguage : public ::testing::TestWithParam<Shipped> {};

TEST_P(ShippedLanguage, LoadsWithHeaderFlagAndLocales) {
  const Shipped& s = GetParam();
  TVelLang lang;
  lang.Load(Path(s));
  EXPECT_EQ(lang.FileName(), Path(s));
  EXPECT_EQ(lang.Global().Version, "1.0");
  EXPECT_EQ(lang.Global().Locale, s.Locale);
  EXPECT_EQ(lang.Global().Language, s.Language);

  uint32_t width = 0, height = 0;
  EXPECT_EQ(CheckPng(lang.Icon(), width, height), "");
  EXPECT_LE(width, 32u);  // a flag for a list entry, not a picture
  EXPECT_LE(height, 32u);

  const TVelFormatSettings settings = lang.FormatSettings();
  EXPECT_EQ(settings.DecimalSeparator, s.DecimalSeparator);
  EXPECT_EQ(settings.LongMonthNames[0], s.FirstLongMonth);
  for (const auto* names : {&settings.ShortDayNames[0], &settings.LongDayNames[0]}) {
    for (size_t i = 0; i < 7; ++i)
      EXPECT_FALSE(names[i].empty()) << i;
  }
  for (const auto* names : {&settings.ShortMonthNames[0], &settings.LongMonthNames[0]}) {
    for (size_t i = 0; i < 12; ++i)
      EXPECT_FALSE(names[i].empty()) << i;
  }
  EXPECT_FALSE(settings.ShortDateFormat.empty());
  EXPECT_FALSE(settings.LongTimeFormat.empty());

  // The language object holds every entry the file has.
  EXPECT_EQ(lang.StringCount(), Section(Path(s), "Strings").size());
  EXPECT_EQ(lang.ClassPropertyCount(), Section(Path(s), "ClassProperties").size());
}

// Windows-1252 without a byte-order mark, CR LF after every line, one section and one name once.
TEST_P(ShippedLanguage, BytesAreWindows1252LinesWithCrLf) {
  const std::string bytes = ReadFileToString(Path(GetParam()));
  ASSERT_FALSE(bytes.empty());
  EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << "byte-order mark";
  EXPECT_TRUE(bytes.ends_with("\r\n"));
  const std::set<unsigned char> undefined{0x81, 0x8D, 0x8F, 0x90, 0x9D};
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at " << i;
    } else if (c == '\n') {
      EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at " << i;
    } else {
      EXPECT_GE(c, 0x20) << "control byte at " << i;
      EXPECT_FALSE(undefined.contains(c)) << "byte undefined in Windows-1252 at " << i;
    }
    // "Ã¼" and the like: UTF-8 written where single bytes belong.
    if (c == 0xC3 && i + 1 < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + 1]);
      EXPECT_FALSE(next >= 0x80 && next <= 0xBF) << "UTF-8 sequence at " << i;
    }
  }

  std::vector<std::string> lines;
  SplitString(bytes, "\r\n", lines, false, false);
  std::set<std::string> sections;
  std::set<std::string> names;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      EXPECT_TRUE(sections.insert(UpperCaseAnsi(line)).second) << "section twice: " << line;
      names.clear();
      continue;
    }
    ASSERT_FALSE(sections.empty()) << "line before the first section: " << line;
    const size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << "line without a value: " << line;
    const std::string name = line.substr(0, eq);
    EXPECT_EQ(name, Trim(name)) << "blank around a name: " << line;
    EXPECT_TRUE(names.insert(UpperCaseAnsi(name)).second) << "name twice: " << name;
  }
  EXPECT_EQ(sections, (std::set<std::string>{"[GLOBAL]", "[ICON]", "[LOCALES]", "[STRINGS]",
                                             "[CLASSPROPERTIES]"}));
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguage, ::testing::ValuesIn(kShipped),
                         [](const auto& info) { return std::string(info.param.Locale); });

// The German file repeats every compiled default byte for byte: the texts of the code, the
// library texts of the program's windows and the key names of shortcut texts.
TEST(ShippedGerman, StringsAreTheCompiledDefaults) {
  const std::vector<SourceText> found =
      ScanSourceTexts({kSourceDir / "src" / "engine", kSourceDir / "src" / "wizard",
                       kSourceDir / "src" / "ui", kSourceDir / "src" / "cli"});
  // A folder whose code looks texts up must yield keys, or the scan has gone blind.
  for (const char* name : {"engine", "wizard", "cli"}) {
    const fs::path folder = kSourceDir / "src" / name;
    if (!fs::is_directory(folder)) continue;
    bool looksUp = false;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string src = ReadFileToString(entry.path().string());
      looksUp |= src.find("VelLangText(") != std::string::npos ||
                 src.find("MigrateText(") != std::string::npos;
    }
    if (looksUp) {
      EXPECT_FALSE(ScanSourceTexts({folder}).empty()) << name;
    }
  }
  ASSERT_FALSE(found.empty());

  std::map<std::string, std::string> defaults;  // key folded -> default
  std::map<std::string, std::string> keys;      // key folded -> key as written
  auto add = [&](const std::string& key, const std::string& def, const std::string& where) {
    const std::string folded = UpperCaseAnsi(key);
    const auto [it, added] = defaults.emplace(folded, def);
    EXPECT_TRUE(added || it->second == def) << key << " has two defaults, one at " << where;
    keys.emplace(folded, key);
  };
  for (const SourceText& text : found) {
    EXPECT_TRUE(text.HasDefault) << "no default next to " << text.Key << " at " << text.Where;
    if (text.HasDefault) add(text.Key, text.Default, text.Where);
  }
  for (const TVelLibraryTextRow& row : LibraryTextRows())
    add(row.Key, row.Default, "library row");
  for (const TVelKeyName& name : ShortCutKeyNames())
    add(name.Key, name.Default, "key names");

  TVelLang lang;
  lang.Load((kShippedDir / "TickoraConverter_de.mnLang").string());
  const std::string missing = "\x01missing";
  for (const auto& [folded, def] : defaults) {
    EXPECT_EQ(lang.GetText(keys[folded], missing), def) << keys[folded];
  }
}

// Every text and every designed path of one file is in the other, with a non-empty value, the
// same placeholders in the same order and an accelerator where the German text has one.
TEST(ShippedEnglish, CoversEveryGermanEntry) {
  const std::string de = (kShippedDir / "TickoraConverter_de.mnLang").string();
  const std::string en = (kShippedDir / "TickoraConverter_en.mnLang").string();
  for (const char* section : {"Strings", "ClassProperties", "Locales"}) {
    const auto german = Section(de, section);
    const auto english = Section(en, section);
    EXPECT_FALSE(german.empty()) << section;
    std::set<std::string> germanNames, englishNames;
    for (const auto& [name, value] : german)
      germanNames.insert(name);
    for (const auto& [name, value] : english)
      englishNames.insert(name);
    EXPECT_EQ(germanNames, englishNames) << section;
    if (std::string_view(section) == "Locales") continue;
    for (const auto& [name, germanValue] : german) {
      if (!english.contains(name)) continue;
      const std::string& englishValue = english.at(name);
      EXPECT_FALSE(germanValue.empty()) << name;
      EXPECT_FALSE(englishValue.empty()) << name;
      EXPECT_EQ(Placeholders(englishValue), Placeholders(germanValue)) << name;
      EXPECT_EQ(Accelerators(englishValue), Accelerators(germanValue)) << name;
    }
  }
}

// Designed paths name the main form and a component (or the form's own caption), as the form
// walk addresses them.
TEST(ShippedLanguages, ClassPropertyPathsAreDesignedPaths) {
  static const std::regex kPath(
      "TVelConverter\\.([A-Za-z][A-Za-z0-9_]*\\.)?([A-Za-z]+(\\[[0-9]+\\])?\\.)*Caption");
  for (const Shipped& s : kShipped) {
    for (const auto& [name, value] : Section(Path(s), "ClassProperties")) {
      EXPECT_TRUE(std::regex_match(name, kPath)) << s.File << ": " << name;
    }
  }
}

// The build puts the files beside the wizard, where the start-up finds the German one.
TEST(ShippedLanguages, InstalledBesideTheProgram) {
  for (const Shipped& s : kShipped) {
    const fs::path installed = kInstalledDir / s.File;
    ASSERT_TRUE(fs::exists(installed)) << installed;
    EXPECT_TRUE(ReadFileToString(installed.string()) == ReadFileToString(Path(s)))
        << installed << " is not the shipped file";
  }
  const std::string folder = kInstalledDir.string() + "/";
  TVelLang lang;
  ASSERT_TRUE(SelectLanguageByLocale(folder, kVelLangFileMask, "de_DE", lang));
  EXPECT_EQ(lang.Global().Language, "Deutsch");
  TVelLang english;
  ASSERT_TRUE(SelectLanguageByLocale(folder, kVelLangFileMask, "en_GB", english));
  EXPECT_EQ(english.Global().Language, "English");

  TVelLangEnumerator languages;
  languages.Enumerate(folder, kVelLangFileMask);
  std::set<std::string> listed;
  for (size_t i = 0; i < languages.Count(); ++i)
    listed.insert(languages.Items(i).Global().Language);
  EXPECT_EQ(listed, (std::set<std::string>{"Deutsch", "English"}));
}

}  // namespace
