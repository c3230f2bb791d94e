/*
 * Keeps two process-wide format settings, the defaults and the current ones, behind one mutex in a
 * function-local static store. Both start from the hard-coded German conventions. Getters return
 * copies and setters replace the whole struct under the lock, so a reader never sees a partly
 * written value.
 */
#include "localisation/vel_formatsettings.h"

#include <mutex>

namespace {

TVelFormatSettings GermanFormatSettings() {
  TVelFormatSettings s;
  s.CurrencyString = "\x80";  // the euro sign of Windows-1252
  s.CurrencyFormat = 3;       // "1 €"
  s.NegCurrFormat = 8;        // "-1 €"
  s.CurrencyDecimals = 2;
  s.ThousandSeparator = '.';
  s.DecimalSeparator = ',';
  s.DateSeparator = '.';
  s.TimeSeparator = ':';
  s.ShortDateFormat = "dd.mm.yyyy";
  s.LongDateFormat = "dddd, d. mmmm yyyy";
  s.ShortTimeFormat = "hh:nn";
  s.LongTimeFormat = "hh:nn:ss";
  s.ShortMonthNames = {"Jan", "Feb", "M\xE4r", "Apr", "Mai", "Jun",
                       "Jul", "Aug", "Sep",    "Okt", "Nov", "Dez"};
  s.LongMonthNames = {"Januar", "Februar", "M\xE4rz",   "April",   "Mai",      "Juni",
                      "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  // Index 0 is Sunday, the order the struct declares for its day names.
  s.ShortDayNames = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  s.LongDayNames = {"Sonntag",    "Montag",  "Dienstag", "Mittwoch",
                    "Donnerstag", "Freitag", "Samstag"};
  return s;
}

struct SettingsStore {
  std::mutex lock;
  TVelFormatSettings defaults = GermanFormatSettings();
  // current is initialised from defaults, so defaults must stay declared above it and be
  // constructed first.
  TVelFormatSettings current = defaults;
};

SettingsStore& Store() {
  // A function-local static is built on first use with thread-safe initialisation. The settings
  // therefore exist whenever any caller first asks for them, whatever the order of static
  // initialisation elsewhere.
  static SettingsStore store;
  return store;
}

}  // namespace

TVelFormatSettings DefaultFormatSettings() {
  SettingsStore& store = Store();
  std::lock_guard guard(store.lock);
  return store.defaults;
}

// Changing the defaults leaves current untouched. Only code that later calls DefaultFormatSettings
// sees the change, such as TVelLang when it clears.
void SetDefaultFormatSettings(const TVelFormatSettings& settings) {
  SettingsStore& store = Store();
  std::lock_guard guard(store.lock);
  store.defaults = settings;
}

TVelFormatSettings VelFormatSettings() {
  SettingsStore& store = Store();
  std::lock_guard guard(store.lock);
  return store.current;
}

void SetVelFormatSettings(const TVelFormatSettings& settings) {
  SettingsStore& store = Store();
  std::lock_guard guard(store.lock);
  store.current = settings;
}
