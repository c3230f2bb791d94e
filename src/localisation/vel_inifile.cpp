/*
 * Reads INI text into an ordered list of sections, each holding a sorted, case-insensitive item
 * list, and writes it back as CR LF text. The constructor loads the file once. WriteString and
 * AddKey set modified_, and the destructor then writes the file back, swallowing errors. Every
 * section lookup goes through FindSectionEntry, which caches the index of the last section found
 * or created. A run of reads or writes to one section therefore skips the linear scan.
 */
#include "localisation/vel_inifile.h"

#include <filesystem>
#include <system_error>

#include "text/vel_format.h"
#include "text/vel_utils.h"

namespace {

// Calls onLine for every line of text, taking CR LF, LF CR, CR and LF each as one line break;
// a last line without a break counts as well.
template <typename OnLine>
void ForEachLine(std::string_view text, OnLine&& onLine) {
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    onLine(text.substr(start, i - start));
    const char pair = c == '\r' ? '\n' : '\r';
    // The second character joins a break only when it is the other kind. "\r\n" and "\n\r" are
    // each one break, but "\n\n" is two breaks with an empty line between them.
    i += (i + 1 < text.size() && text[i + 1] == pair) ? 2 : 1;
    start = i;
  }
  // Text that ends in a break leaves start at the end, so no trailing empty line is reported.
  if (start < text.size()) onLine(text.substr(start));
}

}  // namespace

TVelIniFile::TVelIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::error_code ec;
  // An error while checking existence also counts as a missing file and gives an empty INI.
  if (!std::filesystem::exists(fileName_, ec)) return;
  // Raises EFOpenError for a file that cannot be opened; a failed read gives empty text.
  LoadFromText(ReadFileToString(fileName_));
}

TVelIniFile::~TVelIniFile() {
  // An INI without a file name, as made by the default constructor, is never written.
  if (!modified_ || fileName_.empty()) return;
  try {
    UpdateFile();
  } catch (...) {
    // A destructor must not throw; the caller who cares calls UpdateFile itself.
  }
}

void TVelIniFile::LoadFromText(std::string_view text) {
  // The cache is reset with the sections so that it cannot name a section of the old content.
  sections_.clear();
  hasLastSection_ = false;
  std::string current;
  bool inSection = false;
  ForEachLine(text, [&](std::string_view line) {
    if (line.empty()) return;
    // Lines are not trimmed, so a header needs its brackets at the very ends: " [A]" or "[A] " is
    // read as an ordinary line.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current.assign(line.substr(1, line.size() - 2));
      // Lines after "[]" belong to no section, like those before the first header.
      inSection = !current.empty();
      return;
    }
    if (!inSection) return;
    const size_t eq = line.find('=');
    // Only the first '=' splits the line, so "a=b=c" gives the key "a" and the value "b=c". A key
    // repeated in one section keeps its last value. A line starting with '#' is dropped only when
    // it has no '=': "#x=1" is stored as the key "#x".
    if (eq != std::string_view::npos) {
      WriteString(current, line.substr(0, eq), line.substr(eq + 1));
    } else if (line.front() != '#') {
      AddKey(current, line);
    }
  });
  // The load went through WriteString and AddKey, which set modified_. Resetting it keeps a file
  // that was only read from being written back.
  modified_ = false;
}

TVelIniFile::Section* TVelIniFile::FindSectionEntry(std::string_view section) {
  // The bounds check keeps a stale cache from indexing past the end. Names compare
  // case-insensitively, so a lookup of "global" finds "[Global]".
  if (hasLastSection_ && lastSection_ < sections_.size() &&
      SameTextAnsi(sections_[lastSection_]->Name, section)) {
    return sections_[lastSection_].get();
  }
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (SameTextAnsi(sections_[i]->Name, section)) {
      lastSection_ = i;
      hasLastSection_ = true;
      return sections_[i].get();
    }
  }
  return nullptr;
}

TVelIniItemList* TVelIniFile::FindSection(std::string_view section) {
  Section* entry = FindSectionEntry(section);
  return entry ? &entry->Items : nullptr;
}

TVelIniItemList& TVelIniFile::SectionFor(std::string_view section) {
  if (Section* entry = FindSectionEntry(section)) return entry->Items;
  // A new section goes at the end, keeping file order, and its index becomes the cache.
  auto entry = std::make_unique<Section>();
  entry->Name.assign(section);
  sections_.push_back(std::move(entry));
  lastSection_ = sections_.size() - 1;
  hasLastSection_ = true;
  return sections_.back()->Items;
}

std::string TVelIniFile::ReadString(std::string_view section, std::string_view key,
                                    std::string_view def) {
  if (TVelIniItemList* items = FindSection(section)) {
    if (const TVelIniItem* item = items->FindItem(key); item && item->HasValue) {
      return item->Value;
    }
  }
  return std::string(def);
}

void TVelIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  TVelIniItemList& items = SectionFor(section);
  size_t index = 0;
  // When the key is absent, index is used as the insert position, keeping the sorted place the
  // header describes.
  if (items.Find(key, index)) {
    items[index].Value.assign(value);
    items[index].HasValue = true;
  } else {
    items.Insert(index, TVelIniItem{std::string(key), std::string(value), true});
  }
  modified_ = true;
}

void TVelIniFile::AddKey(std::string_view section, std::string_view key) {
  TVelIniItemList& items = SectionFor(section);
  size_t index = 0;
  // An existing key keeps its value; only modified_ is set.
  if (!items.Find(key, index)) items.Insert(index, TVelIniItem{std::string(key), {}, false});
  modified_ = true;
}

std::string TVelIniFile::SaveToText() const {
  std::string text;
  for (const auto& section : sections_) {
    text += '[';
    text += section->Name;
    text += "]\r\n";
    for (const TVelIniItem& item : section->Items) {
      text += item.Name;
      if (item.HasValue) {
        text += '=';
        text += item.Value;
      }
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

void TVelIniFile::UpdateFile() {
  // modified_ stays true when the write fails, so the destructor tries again.
  if (!WriteStringToFile(fileName_, SaveToText())) {
    throw EFCreateError(VelFormat("Cannot write file \"%s\".", {fileName_}));
  }
  modified_ = false;
}
