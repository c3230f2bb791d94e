// The texts tickora-migrate prints. Every one is looked up by key in the chosen language, with
// its German default at the call site as everywhere in the program; the defaults are written in
// UTF-8 here and everything returned is UTF-8, ready for the terminal.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "text/vel_format.h"

// The text for key ("TVelMigrate.<Identifier>") in the loaded language, else utf8Default.
std::string MigrateText(std::string_view key, std::string_view utf8Default);
// The same, filled like VelFormat ("%s", "%d"); text arguments are UTF-8.
std::string MigrateFormat(std::string_view key, std::string_view utf8Default,
                          std::initializer_list<TVelFormatArg> args);
// Windows-1252 text of the engine (its messages and its looked-up texts) as UTF-8.
std::string EngineText(std::string_view cp1252);

// The number of code points of UTF-8 text, and its first count code points (never a partial
// character).
size_t Utf8Length(std::string_view text);
std::string Utf8Prefix(std::string_view text, size_t count);

// text broken at blanks into lines of at most width code points (a longer word stays whole),
// joined with "\n"; line breaks already in text are kept.
std::string WrapText(std::string_view text, size_t width);

// text padded with blanks to width code points, on the right (left-aligned) or the left.
std::string PadText(std::string_view text, size_t width, bool alignRight);

// A table: the first column left-aligned, the others right-aligned, two blanks between; a rule
// under the headings and, when lastIsTotal, above the last row; each line ended by "\n" and
// prefixed by indent.
std::string FormatTable(const std::vector<std::string>& titles,
                        const std::vector<std::vector<std::string>>& rows, bool lastIsTotal,
                        std::string_view indent = {});
