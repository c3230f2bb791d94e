/*
 * Checks what a shortcut value turns into as text and which library texts get installed. With no
 * language loaded, the compiled German names apply. A loaded file overrides only the entries it
 * gives a non-empty value. Tests that load a language destroy it before they end, so the next test
 * again sees VelLang() as null.
 */
#include "localisation/vel_setresstrings.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "localisation/temp_folder.h"
#include "localisation/vel_lang.h"

namespace {

// Modifier flags sit above the key code. For example, kCtrl | 116 is 0x4074, which is key 116 with
// Ctrl.
constexpr uint16_t kShift = 0x2000, kCtrl = 0x4000, kAlt = 0x8000;

struct ShortCutCase {
  uint16_t shortCut;
  const char* text;
};

// Modifiers always print in the order Shift, Ctrl, Alt, whatever order the flags are ORed in.
const ShortCutCase kGermanCases[] = {
    {kCtrl | kShift | 116, "Umsch+Strg+F5"},
    {kAlt | 46, "Alt+Entf"},
    {kShift | kCtrl | kAlt | 65, "Umsch+Strg+Alt+A"},
    {103, "7"},  // number pad
    {48, "0"},
    {90, "Z"},
    {8,
     "R\xFC"
     "ck"},
    {9, "Tab"},
    {13, "Eingabe"},
    {27, "Esc"},
    {32, "Leertaste"},
    {33, "Bild Auf"},
    {34, "Bild Ab"},
    {35, "Ende"},
    {36, "Pos 1"},
    {37, "Links"},
    {38, "Nach oben"},
    {39, "Rechts"},
    {40, "Nach unten"},
    {45, "Einfg"},
    {112, "F1"},
    {135, "F24"},
    {kCtrl | 189, "Strg+-"},
    {kCtrl | 0, ""},    // no key name: the flags are dropped too
    {kShift | 16, ""},  // a modifier key alone
    {136, ""},
};

TEST(ShortCutText, GermanKeyNamesWithoutLanguage) {
  ASSERT_EQ(VelLang(), nullptr);
  for (const ShortCutCase& c : kGermanCases) {
    EXPECT_EQ(VelShortCutToText(c.shortCut), c.text) << c.shortCut;
  }
}

TEST(ShortCutText, KeyNamesComeFromTheLanguage) {
  TempFolder folder;
  // The lowercase key shows that lookup ignores case, and the empty Shift value must keep its
  // German default.
  const std::string file = folder.Write(
      "en.mnLang",
      "[Global]\r\nVersion=1.0\r\n[Strings]\r\nTVelData.SmkcCtrl=Ctrl\r\nTVelData.SmkcDel=Del\r\n"
      "TVelData.SmkcShift=\r\ntveldata.smkcpgup=PgUp\r\n");
  CreateVelLang().Load(file);
  // F5 has no entry, so it keeps its default.
  EXPECT_EQ(VelShortCutToText(kCtrl | kShift | 46), "Umsch+Ctrl+Del");
  EXPECT_EQ(VelShortCutToText(kAlt | 33), "Alt+PgUp");
  EXPECT_EQ(VelShortCutToText(kCtrl | 116), "Ctrl+F5");
  DestroyVelLang();
}

TEST(ShortCutText, KeyNameTableHasEighteenDistinctKeys) {
  std::set<std::string> keys;
  for (const TVelKeyName& name : ShortCutKeyNames())
    keys.insert(name.Key);
  // A key listed twice collapses in the set, so a duplicate makes the count fall short.
  EXPECT_EQ(keys.size(), 18u);
}

TEST(LibraryTexts, EveryMessageDialogResultHasOneCaption) {
  std::multiset<int> results;
  int datePopupOk = 0;
  for (const TVelLibraryTextRow& row : LibraryTextRows()) {
    if (row.Target == TVelLibraryTextTarget::MessageDlgButton) results.insert(row.Result);
    if (std::string_view(row.Key) == "TVelData.cxSDatePopupOK") ++datePopupOk;
  }
  // Results 0 to 10 each need exactly one caption, and the size check rules out any other result.
  for (int result = 0; result <= 10; ++result)
    EXPECT_EQ(results.count(result), 1u) << result;
  EXPECT_EQ(results.size(), 11u);
  EXPECT_EQ(datePopupOk, 2);  // one key sets two toolkit texts
}

TEST(LibraryTexts, InstalledTextsFollowTheLanguage) {
  TempFolder folder;
  const std::string file =
      folder.Write("en.mnLang",
                   "[Global]\r\nVersion=1.0\r\n[Strings]\r\nTVelData.strSVelMessageDlgYes=&Yes\r\n"
                   "TVelData.strSVelMessageDlgNo=\r\nTVelData.cxSDatePopupOK=Okay\r\n");
  CreateVelLang().Load(file);
  std::map<int, std::string> buttons;
  std::vector<std::string> datePopup;
  // The texts are copied into local containers, so they stay valid after the language is
  // destroyed.
  ApplyLibraryTexts([&](const TVelLibraryTextRow& row, const std::string& text) {
    if (row.Target == TVelLibraryTextTarget::MessageDlgButton) buttons[row.Result] = text;
    if (row.Target == TVelLibraryTextTarget::DatePopup) {
      datePopup.push_back(std::string(row.Original) + "=" + text);
    }
  });
  DestroyVelLang();
  EXPECT_EQ(buttons[6], "&Yes");
  EXPECT_EQ(buttons[7], "&Nein");  // an empty value keeps the German default
  EXPECT_EQ(buttons[1], "&OK");
  // The one date-popup key feeds both the "OK" and "&OK" rows.
  EXPECT_EQ(datePopup, (std::vector<std::string>{"Clear=L\xF6schen", "Today=Heute", "Now=Jetzt",
                                                 "OK=Okay", "&OK=Okay"}));
}

}  // namespace
