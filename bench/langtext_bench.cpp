// VelLangText is called for every progress line of a migration and from several threads; these
// measure lookups against a language of a realistic size (the program's keys, the library texts
// and a few hundred form properties).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "localisation/vel_lang.h"

namespace {

// The program's own keys. With the 225 generated library keys they make up the 247 keys that
// BM_ExistingKeys walks through.
const char* const kProgramKeys[] = {
    "TVelConverter.CheckLoginNow",      "TVelConverter.Close",
    "TVelConverter.ConvertLabel",       "TVelConverter.ConvertLabels",
    "TVelConverter.ConvertPop3Account", "TVelConverter.ConvertPop3Accounts",
    "TVelConverter.ConvertSignature",   "TVelConverter.ConvertSignatures",
    "TVelConverter.ConvertSmtpAccount", "TVelConverter.ConvertSmtpAccounts",
    "TVelConverter.ConvertTextblock",   "TVelConverter.ConvertTextblocks",
    "TVelConverter.ConvertTicket",      "TVelConverter.ConvertTickets",
    "TVelConverter.ConvertUserAccount", "TVelConverter.ConvertUserAccounts",
    "TVelConverter.Exception",          "TVelConverter.ExceptionMessage",
    "TVelConverter.Initializing",       "TVelConverter.MNLoginError",
    "TVelConverter.ZRKLoginError",      "TVelData.InvalidOsText",
};

struct Language {
  std::vector<std::string> keys;
  std::string file;

  // Writes an INI-style language file with 247 keys in [Strings] and 300 control captions in
  // [ClassProperties], then loads it into the global language created here, so each lookup
  // searches a table of realistic size.
  Language() {
    std::string text =
        "[Global]\r\nVersion=1.0\r\nLanguage=English\r\nLocale=en_GB\r\n[Strings]\r\n";
    for (const char* key : kProgramKeys)
      keys.emplace_back(key);
    for (int i = 0; i < 225; ++i)
      keys.push_back("TVelData.strSVelLibraryText" + std::to_string(i));
    for (const std::string& key : keys)
      text += key + "=Translated text of " + key + " %s\r\n";
    text += "[ClassProperties]\r\n";
    for (int i = 0; i < 300; ++i) {
      text += "TVelConverter.cxControl" + std::to_string(i) + ".Caption=Caption " +
              std::to_string(i) + "\r\n";
    }
    file = (std::filesystem::temp_directory_path() / "tickora-langtext-bench.mnLang").string();
    std::ofstream(file, std::ios::binary) << text;
    CreateVelLang().Load(file);
  }
  // Runs at process exit, after every benchmark: destroys the global language, then deletes its
  // file.
  ~Language() {
    DestroyVelLang();
    std::remove(file.c_str());
  }
};

Language& TheLanguage() {
  // Built once on first use. C++ makes this initialisation happen only once, even when the two
  // threads of ThreadRange arrive together.
  static Language language;
  return language;
}

void BM_ExistingKeys(benchmark::State& state) {
  const std::vector<std::string>& keys = TheLanguage().keys;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VelLangText(keys[i], "Vorgabe"));
    // Step 7 over 247 keys: 247 = 13 × 19 shares no factor with 7, so the walk visits every key
    // before any key repeats.
    i = (i + 7) % keys.size();  // never the same key twice in a row
  }
}
// Runs once on one thread and once on two threads looking up at the same time.
BENCHMARK(BM_ExistingKeys)->ThreadRange(1, 2);

void BM_SameKeyRepeated(benchmark::State& state) {
  TheLanguage();
  for (auto _ : state) {
    benchmark::DoNotOptimize(VelLangText("TVelConverter.ConvertTickets", "Konvertiere Tickets"));
  }
}
BENCHMARK(BM_SameKeyRepeated)->ThreadRange(1, 2);

void BM_MissingKeys(benchmark::State& state) {
  TheLanguage();
  // Absent names, two of which compare below and above every key present.
  const std::string keys[] = {"TVelConverter.Missing", "TVelData.NotThere", "AAA.First",
                              "ZZZ.Last"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(VelLangText(keys[i], "Vorgabe"));
    i = (i + 1) % 4;
  }
}
BENCHMARK(BM_MissingKeys);

void BM_ClassPropertyPrefix(benchmark::State& state) {
  TheLanguage();
  TVelLang& lang = *VelLang();
  for (auto _ : state) {
    // The first name is a prefix of a [ClassProperties] key (cxControl150.Caption); the second is
    // a prefix of none.
    benchmark::DoNotOptimize(lang.HasClassProperties("TVelConverter.cxControl150"));
    benchmark::DoNotOptimize(lang.HasClassProperties("TVelConverter.Font"));
  }
}
BENCHMARK(BM_ClassPropertyPrefix);

}  // namespace
