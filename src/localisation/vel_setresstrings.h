// Texts of libraries and of the keyboard that follow the chosen language: the replacement list
// the UI installs after every language change, and the shortcut texts with translated key names.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

// What a replacement row replaces.
enum class TVelLibraryTextTarget {
  MessageDlgButton,  // the message dialog's caption for a button result (Result)
  MessageDlgTitle,   // a title text of the message dialog (Original)
  DatePopup,         // a text of the date editor's popup (Original)
  BlobEditor,        // a button text of the memo/blob editor popup (Original)
  WaitWindow,        // the cancel caption of the program's wait window
};

struct TVelLibraryTextRow {
  const char* Key;
  const char* Default;  // German, Windows-1252
  TVelLibraryTextTarget Target;
  int Result;            // MessageDlgButton: the button's result code
  const char* Original;  // the text that is replaced, where the target is a text
};

// The rows the program's own windows show, in installation order. The UI installs
// VelLangText(Key, Default) for each row after a language was loaded; a later install wins.
std::span<const TVelLibraryTextRow> LibraryTextRows();

// Hands every row, in order, with its text in the current language to install, the UI toolkit's
// replacement of the row's library text. Call it only after a language file was loaded.
void ApplyLibraryTexts(
    const std::function<void(const TVelLibraryTextRow& row, const std::string& text)>& install);

// The text of a shortcut: virtual-key code in the low byte, 0x2000 Shift, 0x4000 Ctrl,
// 0x8000 Alt; modifier and key names come from the language ("Umsch+Strg+F5"). Empty for a key
// without a name.
std::string VelShortCutToText(uint16_t shortCut);

// The 18 key-name keys with their German defaults, indexed as VelShortCutToText uses them.
struct TVelKeyName {
  const char* Key;
  const char* Default;
};
std::span<const TVelKeyName> ShortCutKeyNames();
