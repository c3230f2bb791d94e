/*
 * Holds the fixed tables of library replacement texts and keyboard key names with their German
 * defaults, and turns them into text of the current language through VelLangText.
 * ApplyLibraryTexts passes each replacement row, with its looked-up text, to the UI's install
 * callback. VelShortCutToText builds a shortcut's text from the key byte via KeyText and from the
 * modifier bits. Key-name lookups index kKeyNames through the KeyName enum, so the enum's order
 * and the table's rows must stay aligned.
 */
#include "localisation/vel_setresstrings.h"

#include <array>

#include "localisation/vel_lang.h"

namespace {

using T = TVelLibraryTextTarget;

// Windows-1252 escapes are split where a hex digit follows ("\xFC" "ck").
constexpr std::array<TVelLibraryTextRow, 23> kLibraryTextRows{{
    {"TVelData.strSVelMessageDlgHelp", "&Hilfe", T::MessageDlgButton, 0, ""},
    {"TVelData.strSVelMessageDlgYesToAll", "Alle J&a", T::MessageDlgButton, 10, ""},
    {"TVelData.strSVelMessageDlgNoToAll", "Alle N&ein", T::MessageDlgButton, 9, ""},
    {"TVelData.strSVelMessageDlgAll", "A&lle", T::MessageDlgButton, 8, ""},
    {"TVelData.strSVelMessageDlgIgnore", "&Ignorieren", T::MessageDlgButton, 5, ""},
    {"TVelData.strSVelMessageDlgRetry", "&Wiederholen", T::MessageDlgButton, 4, ""},
    {"TVelData.strSVelMessageDlgCancel", "A&bbrechen", T::MessageDlgButton, 2, ""},
    {"TVelData.strSVelMessageDlgAbort", "&Abbrechen", T::MessageDlgButton, 3, ""},
    {"TVelData.strSVelMessageDlgOK", "&OK", T::MessageDlgButton, 1, ""},
    {"TVelData.strSVelMessageDlgNo", "&Nein", T::MessageDlgButton, 7, ""},
    {"TVelData.strSVelMessageDlgYes", "&Ja", T::MessageDlgButton, 6, ""},
    {"TVelData.strSVelMessageDlgError", "Fehler", T::MessageDlgTitle, 0, "Fehler"},
    {"TVelData.strSVelMessageDlgWarning", "Warnung", T::MessageDlgTitle, 0, "Warnung"},
    {"TVelData.strSVelMessageDlgConfirm", "Best\xE4tigung", T::MessageDlgTitle, 0,
     "Best\xE4tigung"},
    {"TVelData.strSVelMessageDlgInformation", "Informationen", T::MessageDlgTitle, 0,
     "Informationen"},
    {"TVelData.cxSDatePopupClear", "L\xF6schen", T::DatePopup, 0, "Clear"},
    {"TVelData.cxSDatePopupToday", "Heute", T::DatePopup, 0, "Today"},
    {"TVelData.cxSDatePopupNow", "Jetzt", T::DatePopup, 0, "Now"},
    {"TVelData.cxSDatePopupOK", "OK", T::DatePopup, 0, "OK"},
    {"TVelData.cxSDatePopupOK", "OK", T::DatePopup, 0, "&OK"},
    {"TVelData.cxSBlobButtonCancel", "Abbrechen", T::BlobEditor, 0, "&Cancel"},
    {"TVelData.cxSBlobButtonClose",
     "Schlie\xDF"
     "en",
     T::BlobEditor, 0, "&Close"},
    {"TVelData.SimpleThreadCancelCaption", "&Abbrechen", T::WaitWindow, 0, ""},
}};

// Positions of the rows of kKeyNames. KeyText's arithmetic (key - 8, key - 28, key - 32) relies on
// kBkSp..kTab, kSpace..kDown and kIns..kDel staying consecutive in this order.
enum KeyName : size_t {
  kBkSp,
  kTab,
  kEsc,
  kEnter,
  kSpace,
  kPgUp,
  kPgDn,
  kEnd,
  kHome,
  kLeft,
  kUp,
  kRight,
  kDown,
  kIns,
  kDel,
  kShift,
  kCtrl,
  kAlt,
};

// One row per KeyName enumerator, in the same order; reordering either breaks every key-name
// lookup.
constexpr std::array<TVelKeyName, 18> kKeyNames{{
    {"TVelData.SmkcBkSp",
     "R\xFC"
     "ck"},
    {"TVelData.SmkcTab", "Tab"},
    {"TVelData.SmkcEsc", "Esc"},
    {"TVelData.SmkcEnter", "Eingabe"},
    {"TVelData.SmkcSpace", "Leertaste"},
    {"TVelData.SmkcPgUp", "Bild Auf"},
    {"TVelData.SmkcPgDn", "Bild Ab"},
    {"TVelData.SmkcEnd", "Ende"},
    {"TVelData.SmkcHome", "Pos 1"},
    {"TVelData.SmkcLeft", "Links"},
    {"TVelData.SmkcUp", "Nach oben"},
    {"TVelData.SmkcRight", "Rechts"},
    {"TVelData.SmkcDown", "Nach unten"},
    {"TVelData.SmkcIns", "Einfg"},
    {"TVelData.SmkcDel", "Entf"},
    {"TVelData.SmkcShift", "Umsch"},
    {"TVelData.SmkcCtrl", "Strg"},
    {"TVelData.SmkcAlt", "Alt"},
}};

std::string TranslatedKeyName(size_t index) {
  // index must be below 18, the size of kKeyNames; the ranges in KeyText and the modifier indexes
  // keep it there.
  return VelLangText(kKeyNames[index].Key, kKeyNames[index].Default);
}

// Keys without a fixed name. There is no virtual-key-to-scan-code mapping and no keyboard-layout
// name table on this platform, so only the keys whose printed character is the same on every
// common layout get a name (the character); any other code has no name and so no text.
std::string SystemKeyName(uint8_t key) {
  switch (key) {
    case 106:
      return "*";  // number pad
    case 107:
      return "+";
    case 109:
      return "-";
    case 111:
      return "/";
    case 187:
      return "+";  // OEM plus
    case 188:
      return ",";  // OEM comma
    case 189:
      return "-";  // OEM minus
    case 190:
      return ".";  // OEM period
    default:
      return {};
  }
}

std::string KeyText(uint8_t key) {
  // Codes 8 and 9 map to indexes 0 and 1, kBkSp and kTab.
  if (key == 8 || key == 9) return TranslatedKeyName(key - 8);
  if (key == 13) return TranslatedKeyName(kEnter);
  if (key == 27) return TranslatedKeyName(kEsc);
  // Example: 32 - 28 = 4 is kSpace, 33 - 28 = 5 is kPgUp and 40 - 28 = 12 is kDown.
  if (key >= 32 && key <= 40) return TranslatedKeyName(key - 28);
  // 45 - 32 = 13 is kIns and 46 - 32 = 14 is kDel.
  if (key == 45 || key == 46) return TranslatedKeyName(key - 32);
  // Digits and letters are named by their own character, with no language lookup.
  if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) return std::string(1, char(key));
  // 96..105 give the digits '0'..'9', so 101 gives "5".
  if (key >= 96 && key <= 105) return std::string(1, char('0' + key - 96));
  // 112 gives "F1" and 135 gives "F24".
  if (key >= 112 && key <= 135) return "F" + std::to_string(key - 111);
  // Anything else falls to SystemKeyName's short list and is otherwise empty.
  return SystemKeyName(key);
}

}  // namespace

std::span<const TVelLibraryTextRow> LibraryTextRows() {
  // The span views a namespace-scope array, so it stays valid for the whole run.
  return kLibraryTextRows;
}

void ApplyLibraryTexts(
    const std::function<void(const TVelLibraryTextRow& row, const std::string& text)>& install) {
  for (const TVelLibraryTextRow& row : kLibraryTextRows) {
    // Each row is looked up on its own, so install receives the row's Default when the language
    // has no text for its key.
    install(row, VelLangText(row.Key, row.Default));
  }
}

std::span<const TVelKeyName> ShortCutKeyNames() {
  return kKeyNames;
}

std::string VelShortCutToText(uint16_t shortCut) {
  // Only the low byte chooses the key; of the high byte, only the bits 0x2000, 0x4000 and 0x8000
  // are read below.
  const std::string name = KeyText(static_cast<uint8_t>(shortCut & 0xFF));
  // Modifier bits alone give no text: a key byte without a name yields an empty result.
  if (name.empty()) return {};
  std::string text;
  // Modifiers always come in Shift, Ctrl, Alt order. With the defaults, 0x6074 gives
  // "Umsch+Strg+F5", because 0x74 = 116 and 116 - 111 = 5.
  if (shortCut & 0x2000) text += TranslatedKeyName(kShift) + "+";
  if (shortCut & 0x4000) text += TranslatedKeyName(kCtrl) + "+";
  if (shortCut & 0x8000) text += TranslatedKeyName(kAlt) + "+";
  return text + name;
}
