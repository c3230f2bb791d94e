// Date, time and number formatting of a language, kept as data. The language files supply most
// of it; the currency layout comes from the user's default locale. The process-wide settings are
// what Apply of the language object installs and what formatting code reads.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct TVelFormatSettings {
  std::string CurrencyString;
  uint8_t CurrencyFormat = 0;
  uint8_t NegCurrFormat = 0;
  uint8_t CurrencyDecimals = 2;
  char ThousandSeparator = '.';
  char DecimalSeparator = ',';
  char DateSeparator = '.';
  char TimeSeparator = ':';
  // Patterns of the runtime's date/time formatting ("dd.mm.yyyy", "hh:nn:ss").
  std::string ShortDateFormat;
  std::string LongDateFormat;
  std::string ShortTimeFormat;
  std::string LongTimeFormat;
  std::string TimeAMString;
  std::string TimePMString;
  std::array<std::string, 12> ShortMonthNames;  // January first
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;

  bool operator==(const TVelFormatSettings&) const = default;
};

// The settings of the user's default locale. Below the UI nothing knows the desktop's locale, so
// these are the German conventions the program is written for until the UI layer, which does,
// installs the user's own.
TVelFormatSettings DefaultFormatSettings();
void SetDefaultFormatSettings(const TVelFormatSettings& settings);

// The process-wide settings; safe from any thread.
TVelFormatSettings VelFormatSettings();
void SetVelFormatSettings(const TVelFormatSettings& settings);
