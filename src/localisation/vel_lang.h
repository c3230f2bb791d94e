// Languages: the language files beside the program, the language object that answers text
// lookups, and the global object behind VelLangText.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "localisation/vel_formatsettings.h"
#include "localisation/vel_inifile.h"
#include "localisation/vel_sortedlist.h"

class EVelLangException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TVelLangItem {
  std::string Key;
  std::string Value;
};

using TVelLangList = TVelSortedList<TVelLangItem, &TVelLangItem::Key>;

// The values of the section "Global".
struct TVelLangGlobal {
  std::string Language;
  std::string Version;
  std::string Author;
  std::string Company;
  std::string Locale;
};

// The header of a language file: enough to list the languages of a folder.
class TVelLangBase {
 public:
  TVelLangBase();
  virtual ~TVelLangBase() = default;

  const std::string& FileName() const { return fileName_; }
  const TVelLangGlobal& Global() const { return global_; }
  // The flag image as PNG bytes (the UI decodes it); empty when the file has none.
  const std::string& Icon() const { return icon_; }

  virtual void Clear();
  virtual void LoadFromIni(TVelIniFile& ini);
  virtual void SaveToIni(TVelIniFile& ini) const;
  virtual void Assign(const TVelLangBase& other);
  // Reads a language file unless it is the one already loaded. A file whose Version is not
  // exactly "1.0" (a missing file too) raises EVelLangException and leaves the content as it was;
  // an existing file that cannot be opened raises EFOpenError.
  virtual void LoadFromFile(const std::string& fileName);

 protected:
  TVelLangBase(const TVelLangBase&) = default;
  TVelLangBase& operator=(const TVelLangBase&) = default;
  TVelLangBase(TVelLangBase&&) = default;
  TVelLangBase& operator=(TVelLangBase&&) = default;

  // Steps of LoadFromFile after the same-file check.
  void ReadFile(const std::string& fileName);

  std::string fileName_;
  TVelLangGlobal global_;
  std::string icon_;
};

class TVelLang;

// Handlers called, in the order they were added, after a language was applied.
class TVelLangChangedEventList {
 public:
  using Handler = std::function<void(TVelLang&)>;

  // Returns a handle for Remove.
  int Add(Handler handler);
  void Remove(int handle);
  void Clear();
  size_t Count() const { return handlers_.size(); }
  void CallAll(TVelLang& lang) const;

 private:
  std::vector<std::pair<int, Handler>> handlers_;
  int nextHandle_ = 1;
};

// A whole language. Lookups (GetText and the class-property queries) and language changes are
// serialised by the object's lock, so a lookup never sees a half-loaded language; a load reads
// the file into a fresh object first and only swaps the content under the lock.
class TVelLang : public TVelLangBase {
 public:
  // What re-translates the open forms when the language is applied; the UI layer registers it
  // and calls TranslateForm's visited check (MarkVisited) for every form it walks.
  using FormTranslator = std::function<void(TVelLang&)>;

  TVelLang();
  TVelLang(const TVelLang&) = delete;
  TVelLang& operator=(const TVelLang&) = delete;

  void Clear() override;
  void LoadFromIni(TVelIniFile& ini) override;
  void SaveToIni(TVelIniFile& ini) const override;
  void Assign(const TVelLangBase& other) override;
  void LoadFromFile(const std::string& fileName) override;
  void Load(const std::string& fileName) { LoadFromFile(fileName); }

  // The Strings text for key (case-insensitive), or def when it is missing or empty.
  std::string GetText(std::string_view key, std::string_view def);
  // The ClassProperties text for the whole key, or empty.
  std::string GetClassProperty(std::string_view key);
  // True when a ClassProperties key equals prefix or begins with it (case-insensitive).
  bool HasClassProperties(std::string_view prefix);
  bool HasAnyClassProperties();

  // Pieces of the form walk. Names are class names, most derived first; a path is relative to
  // the form ("cxButtonNext.Caption", "Items[0]", empty for the form itself).
  // The first non-empty GetClassProperty of N "." path over names, else empty.
  std::string LookupClassProperty(const std::vector<std::string>& names, std::string_view path);
  // HasClassProperties of N "." path for some N (for the empty path the prefix is N ".").
  bool HasClassPropertiesFor(const std::vector<std::string>& names, std::string_view path);
  // The names of classChain (most derived first) that have ClassProperties entries.
  std::vector<std::string> ClassNamesWithProperties(const std::vector<std::string>& classChain);

  TVelFormatSettings FormatSettings() const;
  size_t StringCount() const;
  size_t ClassPropertyCount() const;

  TVelLangChangedEventList& ChangedEvents() { return changedEvents_; }
  void SetFormTranslator(FormTranslator translator) { formTranslator_ = std::move(translator); }
  // While Apply runs: false when the form was already translated in this run, else records it.
  // Outside Apply every form counts as new.
  bool MarkVisited(const void* form);
  // Re-translates the open forms, calls the change handlers in order and installs the format
  // settings as the process-wide ones.
  void Apply();

 private:
  void ClearUnlocked();
  void TakeContent(TVelLang&& other);

  mutable std::mutex lock_;
  TVelFormatSettings formatSettings_;
  TVelLangList strings_;
  TVelLangList classProperties_;
  std::optional<std::unordered_set<const void*>> visitedForms_;
  TVelLangChangedEventList changedEvents_;
  FormTranslator formTranslator_;
};

// The languages of a folder, in name order; a file that fails to load stays as an empty entry.
class TVelLangEnumerator {
 public:
  void Enumerate(const std::string& folder, const std::string& mask);
  size_t Count() const { return items_.size(); }
  const TVelLangBase& Items(size_t index) const { return *items_[index]; }

 private:
  std::vector<std::unique_ptr<TVelLangBase>> items_;
};

// Loads the first language of folder whose Locale equals locale, else the first "de_DE" one;
// true when it loaded one. Does nothing when lang already has that locale.
bool SelectLanguageByLocale(const std::string& folder, const std::string& mask,
                            const std::string& locale, TVelLang& lang);

// The folder mask of the program's language files.
inline constexpr const char* kVelLangFileMask = "TickoraConverter_*.mnLang";

// The global language object, created and destroyed by the data module. VelLang() is for the
// thread that creates and destroys it; other threads use VelLangText only.
TVelLang* VelLang();
TVelLang& CreateVelLang();
void DestroyVelLang();

// The text of every shown string: the global language's text for key, or def while there is no
// global language or it has no non-empty text for key. Safe from any thread.
std::string VelLangText(std::string_view key, std::string_view def);
