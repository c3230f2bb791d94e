/*
 * Loads language files into memory and serves their texts, class properties and format settings.
 * TVelLangBase reads only the [Global] and [Icon] sections, which is all the enumerator needs to
 * list the available files. TVelLang adds the [Locales] format settings and the [Strings] and
 * [ClassProperties] lists, guarded by its own mutex. Apply runs the form translator, then the
 * changed-event handlers, and then installs the format settings process-wide. A single global
 * TVelLang sits behind a shared mutex and is created and destroyed explicitly; VelLangText is the
 * locking shortcut for lookups.
 */
#include "localisation/vel_lang.h"

#include <algorithm>
#include <shared_mutex>

#include "text/vel_utils.h"

namespace {

constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// A separator is the first character of its value; an empty or missing value gives the default.
char ReadSeparator(TVelIniFile& ini, std::string_view key, char def) {
  const std::string value = ini.ReadString("Locales", key, "");
  return value.empty() ? def : value.front();
}

template <size_t N>
void ReadNames(TVelIniFile& ini, std::string_view key, std::array<std::string, N>& names) {
  std::vector<std::string> parts;
  // A missing key leaves every name empty. Missing parts leave the later slots empty and surplus
  // parts are ignored, so "So,Mo" for the seven day names fills only slots 0 and 1.
  SplitString(ini.ReadString("Locales", key, ""), ",", parts, true, true);
  for (size_t i = 0; i < N; ++i)
    names[i] = i < parts.size() ? parts[i] : std::string();
}

template <size_t N>
std::string JoinNames(const std::array<std::string, N>& names) {
  std::string text;
  // Always writes N-1 commas, so empty names still keep their slots: twelve empty month names give
  // eleven commas.
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) text += ',';
    text += names[i];
  }
  return text;
}

void CopySection(TVelIniFile& ini, std::string_view section, TVelLangList& list) {
  // The list is emptied first, so a file without the section leaves none of the previous entries.
  list.Clear();
  TVelIniItemList* items = ini.FindSection(section);
  if (!items) return;
  for (const TVelIniItem& item : *items) {
    size_t index = 0;
    if (list.Find(item.Name, index)) {
      list[index].Value = item.Value;
    } else {
      list.Insert(index, TVelLangItem{item.Name, item.Value});
    }
  }
}

void WriteSection(TVelIniFile& ini, std::string_view section, const TVelLangList& list) {
  for (const TVelLangItem& item : list)
    ini.WriteString(section, item.Key, item.Value);
}

}  // namespace

// ---- TVelLangBase ----

TVelLangBase::TVelLangBase() {
  TVelLangBase::Clear();
}

void TVelLangBase::Clear() {
  fileName_.clear();
  global_ = TVelLangGlobal{};
  // A cleared object reports version 1.0, the only version ReadFile accepts.
  global_.Version = "1.0";
  icon_.clear();
}

void TVelLangBase::LoadFromIni(TVelIniFile& ini) {
  global_.Language = ini.ReadString("Global", "Language", "");
  global_.Version = ini.ReadString("Global", "Version", "");
  global_.Author = ini.ReadString("Global", "Author", "");
  global_.Company = ini.ReadString("Global", "Company", "");
  global_.Locale = ini.ReadString("Global", "Locale", "");
  icon_.clear();
  // An absent or empty Png entry leaves no icon. The value is base64, and a decoded image without
  // the PNG signature is dropped.
  const std::string png = ini.ReadString("Icon", "Png", "");
  if (!png.empty()) {
    std::string image = Base64Decode(png);
    // Anything but a PNG would fail in the chooser; the language is still usable without its flag.
    if (image.starts_with(kPngSignature)) icon_ = std::move(image);
  }
}

void TVelLangBase::SaveToIni(TVelIniFile& ini) const {
  ini.WriteString("Global", "Language", global_.Language);
  ini.WriteString("Global", "Version", global_.Version);
  ini.WriteString("Global", "Author", global_.Author);
  ini.WriteString("Global", "Company", global_.Company);
  ini.WriteString("Global", "Locale", global_.Locale);
  // A missing icon is written as an empty value rather than left out, so the key is always
  // present.
  ini.WriteString("Icon", "Png", icon_.empty() ? std::string() : Base64Encode(icon_, false));
}

void TVelLangBase::Assign(const TVelLangBase& other) {
  Clear();
  global_ = other.global_;
  icon_ = other.icon_;
}

void TVelLangBase::ReadFile(const std::string& fileName) {
  TVelLangIniFile ini(fileName);
  // The version is checked before Clear, so a wrong-version file leaves the current content and
  // file name intact. A missing file gives an empty INI and also fails here with this message.
  if (ini.ReadString("Global", "Version", "") != "1.0") {
    throw EVelLangException("Unknown file version.");
  }
  Clear();
  fileName_ = fileName;
  LoadFromIni(ini);
}

void TVelLangBase::LoadFromFile(const std::string& fileName) {
  // A file that is already loaded is not read again. The comparison is on the exact path string,
  // so another spelling of the same path reads it again.
  if (fileName == fileName_) return;
  ReadFile(fileName);
}

// ---- TVelLangChangedEventList ----

int TVelLangChangedEventList::Add(Handler handler) {
  // Handles count up from nextHandle_ and are never reused, so Remove with an old handle matches
  // nothing.
  const int handle = nextHandle_++;
  handlers_.emplace_back(handle, std::move(handler));
  return handle;
}

void TVelLangChangedEventList::Remove(int handle) {
  std::erase_if(handlers_, [handle](const auto& entry) { return entry.first == handle; });
}

void TVelLangChangedEventList::Clear() {
  handlers_.clear();
}

void TVelLangChangedEventList::CallAll(TVelLang& lang) const {
  // A copy, so that a handler may add or remove handlers.
  const auto handlers = handlers_;
  for (const auto& entry : handlers) {
    // Empty std::function entries are skipped.
    if (entry.second) entry.second(lang);
  }
}

// ---- TVelLang ----

TVelLang::TVelLang() {
  ClearUnlocked();
}

void TVelLang::ClearUnlocked() {
  TVelLangBase::Clear();
  // Clearing takes the current defaults, and these supply every format field that LoadFromIni does
  // not read.
  formatSettings_ = DefaultFormatSettings();
  strings_.Clear();
  classProperties_.Clear();
}

void TVelLang::Clear() {
  std::lock_guard guard(lock_);
  ClearUnlocked();
}

void TVelLang::LoadFromIni(TVelIniFile& ini) {
  std::lock_guard guard(lock_);
  TVelLangBase::LoadFromIni(ini);
  TVelFormatSettings& fs = formatSettings_;
  // Only the fields listed here come from the file. CurrencyFormat, NegCurrFormat and
  // CurrencyDecimals keep what Clear took from DefaultFormatSettings. Missing text keys become
  // empty instead of keeping a default, while missing separators fall back to the fixed characters
  // given.
  fs.CurrencyString = ini.ReadString("Locales", "CurrencyString", "");
  fs.DateSeparator = ReadSeparator(ini, "DateSeparator", '.');
  fs.DecimalSeparator = ReadSeparator(ini, "DecimalSeparator", ',');
  fs.ThousandSeparator = ReadSeparator(ini, "ThousandSeparator", '.');
  fs.TimeSeparator = ReadSeparator(ini, "TimeSeparator", ':');
  fs.ShortDateFormat = ini.ReadString("Locales", "ShortDateFormat", "");
  fs.LongDateFormat = ini.ReadString("Locales", "LongDateFormat", "");
  fs.ShortTimeFormat = ini.ReadString("Locales", "ShortTimeFormat", "");
  fs.LongTimeFormat = ini.ReadString("Locales", "LongTimeFormat", "");
  fs.TimeAMString = ini.ReadString("Locales", "TimeAMString", "");
  fs.TimePMString = ini.ReadString("Locales", "TimePMString", "");
  ReadNames(ini, "ShortDayNames", fs.ShortDayNames);
  ReadNames(ini, "LongDayNames", fs.LongDayNames);
  ReadNames(ini, "ShortMonthNames", fs.ShortMonthNames);
  ReadNames(ini, "LongMonthNames", fs.LongMonthNames);
  // Both lists are replaced whole, never merged with earlier content.
  CopySection(ini, "Strings", strings_);
  CopySection(ini, "ClassProperties", classProperties_);
}

void TVelLang::SaveToIni(TVelIniFile& ini) const {
  std::lock_guard guard(lock_);
  TVelLangBase::SaveToIni(ini);
  const TVelFormatSettings& fs = formatSettings_;
  ini.WriteString("Locales", "CurrencyString", fs.CurrencyString);
  // Each separator is written as one character, which ReadSeparator reads back as its first
  // character.
  ini.WriteString("Locales", "DateSeparator", std::string(1, fs.DateSeparator));
  ini.WriteString("Locales", "DecimalSeparator", std::string(1, fs.DecimalSeparator));
  ini.WriteString("Locales", "ThousandSeparator", std::string(1, fs.ThousandSeparator));
  ini.WriteString("Locales", "TimeSeparator", std::string(1, fs.TimeSeparator));
  ini.WriteString("Locales", "ShortDateFormat", fs.ShortDateFormat);
  ini.WriteString("Locales", "LongDateFormat", fs.LongDateFormat);
  ini.WriteString("Locales", "ShortTimeFormat", fs.ShortTimeFormat);
  ini.WriteString("Locales", "LongTimeFormat", fs.LongTimeFormat);
  ini.WriteString("Locales", "TimeAMString", fs.TimeAMString);
  ini.WriteString("Locales", "TimePMString", fs.TimePMString);
  ini.WriteString("Locales", "ShortDayNames", JoinNames(fs.ShortDayNames));
  ini.WriteString("Locales", "LongDayNames", JoinNames(fs.LongDayNames));
  ini.WriteString("Locales", "ShortMonthNames", JoinNames(fs.ShortMonthNames));
  ini.WriteString("Locales", "LongMonthNames", JoinNames(fs.LongMonthNames));
  WriteSection(ini, "Strings", strings_);
  WriteSection(ini, "ClassProperties", classProperties_);
}

void TVelLang::Assign(const TVelLangBase& other) {
  // Without this guard the two-lock path would lock the same mutex twice.
  if (&other == this) return;
  const auto* otherLang = dynamic_cast<const TVelLang*>(&other);
  // Both locks, in a fixed order, so that two objects assigned to each other cannot deadlock.
  std::unique_lock<std::mutex> mine(lock_, std::defer_lock);
  if (otherLang) {
    std::unique_lock<std::mutex> theirs(otherLang->lock_, std::defer_lock);
    std::lock(mine, theirs);
    ClearUnlocked();
    global_ = other.Global();
    icon_ = other.Icon();
    formatSettings_ = otherLang->formatSettings_;
    strings_ = otherLang->strings_;
    classProperties_ = otherLang->classProperties_;
    return;
  }
  // A plain TVelLangBase carries only global data and the icon. The TVelLang parts are left at
  // what ClearUnlocked set, and fileName_ stays empty, so any later LoadFromFile reads its file.
  mine.lock();
  ClearUnlocked();
  global_ = other.Global();
  icon_ = other.Icon();
}

void TVelLang::TakeContent(TVelLang&& other) {
  // No lock is taken here: the caller holds lock_, and other is a local that no other thread sees.
  // fileName_ moves as well, so a later LoadFromFile of the same name is skipped.
  fileName_ = std::move(other.fileName_);
  global_ = std::move(other.global_);
  icon_ = std::move(other.icon_);
  formatSettings_ = std::move(other.formatSettings_);
  strings_ = std::move(other.strings_);
  classProperties_ = std::move(other.classProperties_);
}

void TVelLang::LoadFromFile(const std::string& fileName) {
  {
    std::lock_guard guard(lock_);
    // The early check only skips a repeated load. Two threads loading different files at once both
    // finish, and the later TakeContent wins.
    if (fileName == fileName_) return;
  }
  // Reading and parsing happen outside the lock; lookups go on against the old language until
  // the new one is complete, and a failed load leaves it untouched.
  TVelLang fresh;
  fresh.ReadFile(fileName);
  std::lock_guard guard(lock_);
  TakeContent(std::move(fresh));
}

std::string TVelLang::GetText(std::string_view key, std::string_view def) {
  std::lock_guard guard(lock_);
  const TVelLangItem* item = strings_.FindItem(key);
  // An entry with an empty value counts as missing and gives def. GetClassProperty, unlike this,
  // returns an empty value as it is.
  return item && !item->Value.empty() ? item->Value : std::string(def);
}

std::string TVelLang::GetClassProperty(std::string_view key) {
  std::lock_guard guard(lock_);
  const TVelLangItem* item = classProperties_.FindItem(key);
  return item ? item->Value : std::string();
}

bool TVelLang::HasClassProperties(std::string_view prefix) {
  std::lock_guard guard(lock_);
  return classProperties_.HasPrefix(prefix);
}

bool TVelLang::HasAnyClassProperties() {
  std::lock_guard guard(lock_);
  return classProperties_.Count() > 0;
}

std::string TVelLang::LookupClassProperty(const std::vector<std::string>& names,
                                          std::string_view path) {
  for (const std::string& name : names) {
    // Class names are tried in the order given and the first non-empty text wins. For example,
    // names {"TMyForm","TForm"} with path "Caption" look up "TMyForm.Caption" and then
    // "TForm.Caption". Each lookup takes lock_ on its own.
    std::string text = GetClassProperty(name + "." + std::string(path));
    if (!text.empty()) return text;
  }
  return {};
}

bool TVelLang::HasClassPropertiesFor(const std::vector<std::string>& names, std::string_view path) {
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    return HasClassProperties(name + "." + std::string(path));
  });
}

std::vector<std::string> TVelLang::ClassNamesWithProperties(
    const std::vector<std::string>& classChain) {
  std::vector<std::string> names;
  for (const std::string& name : classChain) {
    // The order of classChain is kept in the result.
    if (HasClassProperties(name)) names.push_back(name);
  }
  return names;
}

TVelFormatSettings TVelLang::FormatSettings() const {
  std::lock_guard guard(lock_);
  return formatSettings_;
}

size_t TVelLang::StringCount() const {
  std::lock_guard guard(lock_);
  return strings_.Count();
}

size_t TVelLang::ClassPropertyCount() const {
  std::lock_guard guard(lock_);
  return classProperties_.Count();
}

bool TVelLang::MarkVisited(const void* form) {
  // Outside Apply there is no visited set, so every form counts as new.
  if (!visitedForms_) return true;
  // insert reports whether the form was new, so a second visit within one Apply returns false.
  return visitedForms_->insert(form).second;
}

void TVelLang::Apply() {
  if (formTranslator_) {
    // Each run gets a fresh set. The guard object resets it on every exit, including an exception
    // from the translator, so MarkVisited outside Apply returns true again.
    visitedForms_.emplace();
    struct DropVisited {
      std::optional<std::unordered_set<const void*>>& list;
      ~DropVisited() { list.reset(); }
    } drop{visitedForms_};
    formTranslator_(*this);
  }
  // Handlers run without lock_ held, because lookups such as GetText take lock_ themselves and a
  // std::mutex cannot be taken twice by one thread.
  changedEvents_.CallAll(*this);
  std::lock_guard guard(lock_);
  // The format settings go process-wide last, after the translator and the handlers have run.
  SetVelFormatSettings(formatSettings_);
}

// ---- TVelLangEnumerator ----

void TVelLangEnumerator::Enumerate(const std::string& folder, const std::string& mask) {
  items_.clear();
  std::string path = folder;
  if (!path.empty() && path.back() != '/') path += '/';
  std::vector<std::string> files;
  FindFiles(path, mask, files);
  // The order of a directory listing is arbitrary here; name order makes "the first file of a
  // locale" a choice the user can see and steer.
  std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
    return CompareTextAnsi(a, b) < 0;
  });
  for (const std::string& file : files) {
    // Each file is read only as a TVelLangBase, so its strings are not loaded.
    auto entry = std::make_unique<TVelLangBase>();
    try {
      // A fresh entry starts with an empty file name, so LoadFromFile always reads the file here.
      entry->LoadFromFile(file);
    } catch (...) {
      // A broken file is still listed, with nothing in it.
      entry = std::make_unique<TVelLangBase>();
    }
    items_.push_back(std::move(entry));
  }
}

bool SelectLanguageByLocale(const std::string& folder, const std::string& mask,
                            const std::string& locale, TVelLang& lang) {
  // Nothing is done when the current language already has the wanted locale.
  if (lang.Global().Locale == locale) return false;
  TVelLangEnumerator languages;
  languages.Enumerate(folder, mask);
  const TVelLangBase* found = nullptr;
  // The wanted locale is searched first and de_DE second. Within each pass the first file in name
  // order wins.
  for (const std::string& wanted : {locale, std::string("de_DE")}) {
    for (size_t i = 0; i < languages.Count() && !found; ++i) {
      const TVelLangBase& entry = languages.Items(i);
      // Broken files were listed with an empty file name, so they are never chosen.
      if (!entry.FileName().empty() && entry.Global().Locale == wanted) found = &entry;
    }
    if (found) break;
  }
  if (!found) return false;
  lang.Load(found->FileName());
  return true;
}

// ---- the global language object ----

namespace {

struct GlobalLang {
  // Shared by lookups, exclusive while the object is created or destroyed.
  std::shared_mutex lock;
  std::unique_ptr<TVelLang> lang;
};

GlobalLang& GlobalLangStore() {
  static GlobalLang global;
  return global;
}

}  // namespace

TVelLang* VelLang() {
  GlobalLang& global = GlobalLangStore();
  std::shared_lock guard(global.lock);
  // Gives null before CreateVelLang and after DestroyVelLang.
  return global.lang.get();
}

TVelLang& CreateVelLang() {
  GlobalLang& global = GlobalLangStore();
  std::unique_lock guard(global.lock);
  // A second call returns the existing object unchanged.
  if (!global.lang) global.lang = std::make_unique<TVelLang>();
  return *global.lang;
}

void DestroyVelLang() {
  GlobalLang& global = GlobalLangStore();
  // gone is declared before guard, so it is destroyed after the lock is released and the TVelLang
  // destructor runs outside the exclusive lock.
  std::unique_ptr<TVelLang> gone;
  std::unique_lock guard(global.lock);
  gone = std::move(global.lang);
}

std::string VelLangText(std::string_view key, std::string_view def) {
  GlobalLang& global = GlobalLangStore();
  std::shared_lock guard(global.lock);
  // Without a global language the default text comes back. The shared lock keeps DestroyVelLang
  // from freeing the object during GetText.
  if (!global.lang) return std::string(def);
  return global.lang->GetText(key, def);
}
