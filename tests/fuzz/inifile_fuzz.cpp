// Feeds arbitrary bytes to the INI reader and to the language loader on top of it. Written text
// must read back to the same text, every entry must be found by its own name, and a language must
// take any file without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "localisation/vel_inifile.h"
#include "localisation/vel_lang.h"
#include "text/vel_utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  TVelIniFile ini;
  ini.LoadFromText(input);
  if (ini.Modified()) std::abort();
  const std::string written = ini.SaveToText();
  TVelIniFile again;
  again.LoadFromText(written);
  if (again.SaveToText() != written) std::abort();

  for (size_t s = 0; s < ini.SectionCount(); ++s) {
    const std::string section = ini.SectionName(s);
    if (section.empty()) std::abort();
    TVelIniItemList& items = ini.SectionItems(s);
    for (size_t i = 0; i < items.Count(); ++i) {
      if (i > 0 && CompareTextAnsi(items[i - 1].Name, items[i].Name) >= 0) std::abort();
      const TVelIniItem item = items[i];
      if (item.HasValue && ini.ReadString(section, item.Name, "") != item.Value) std::abort();
      if (ini.FindSection(section) != &items) std::abort();
    }
  }

  TVelLang lang;
  lang.LoadFromIni(ini);
  for (size_t i = 0; i < ini.SectionCount(); ++i) {
    if (ini.SectionName(i).size() < 40) lang.HasClassProperties(ini.SectionName(i));
  }
  TVelIniFile saved;
  lang.SaveToIni(saved);
  return 0;
}
