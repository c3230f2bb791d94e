// The program's INI reader: the format of its language files, read whole and kept in memory.
// Section and entry names compare case-insensitively; nothing is trimmed, unquoted or unescaped.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "localisation/vel_sortedlist.h"

struct TVelIniItem {
  std::string Name;
  std::string Value;
  bool HasValue = false;  // false for a line that holds only a name
};

using TVelIniItemList = TVelSortedList<TVelIniItem, &TVelIniItem::Name>;

class TVelIniFile {
 public:
  // An INI that belongs to no file (never written back).
  TVelIniFile() = default;
  // Reads the file at once; a missing file gives an empty INI. An existing file that cannot be
  // opened raises EFOpenError.
  explicit TVelIniFile(std::string fileName);
  // Writes the file back when it was modified; a failure here is swallowed, call UpdateFile to
  // see it.
  virtual ~TVelIniFile();
  TVelIniFile(const TVelIniFile&) = delete;
  TVelIniFile& operator=(const TVelIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }
  bool Modified() const { return modified_; }

  // The value of the entry; Default when the section or the entry is missing or the entry is a
  // name without a value.
  std::string ReadString(std::string_view section, std::string_view key, std::string_view def);
  // Sets the value, creating the section at the end and the entry at its sorted place.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // Adds a name without a value unless the name is present.
  void AddKey(std::string_view section, std::string_view key);
  // The entries of the section, or none.
  TVelIniItemList* FindSection(std::string_view section);

  size_t SectionCount() const { return sections_.size(); }
  const std::string& SectionName(size_t index) const { return sections_[index]->Name; }
  TVelIniItemList& SectionItems(size_t index) { return sections_[index]->Items; }

  // Replaces the content by the INI text; Modified becomes false.
  void LoadFromText(std::string_view text);
  // The text UpdateFile writes: each section in file order with its entries in sorted order,
  // CR LF after every line and an empty line after every section.
  std::string SaveToText() const;
  // Replaces the file by SaveToText; raises EFCreateError when that fails.
  void UpdateFile();

 private:
  struct Section {
    std::string Name;
    TVelIniItemList Items;
  };

  TVelIniItemList& SectionFor(std::string_view section);
  Section* FindSectionEntry(std::string_view section);

  std::string fileName_;
  std::vector<std::unique_ptr<Section>> sections_;
  size_t lastSection_ = 0;
  bool hasLastSection_ = false;
  bool modified_ = false;
};

// The class used for language files.
class TVelLangIniFile : public TVelIniFile {
 public:
  using TVelIniFile::TVelIniFile;
};
