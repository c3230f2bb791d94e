/*
 * Turns looked-up texts into UTF-8 and lays out terminal output by counting code points, not
 * bytes. MigrateText hands the UTF-8 default to the language lookup as Windows-1252 and converts
 * the answer back, and MigrateFormat fills that text. WrapText, PadText and FormatTable all
 * measure with Utf8Length, so a multi-byte character such as an umlaut takes one column.
 */
#include "cli/vel_migratetext.h"

#include <algorithm>

#include "localisation/vel_lang.h"
#include "text/vel_utils.h"

namespace {

// A byte of the form 10xxxxxx continues a multi-byte UTF-8 sequence; any other byte starts a code
// point, which is what the length and prefix counts rely on.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

size_t Utf8Length(std::string_view text) {
  return static_cast<size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

std::string Utf8Prefix(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsContinuation(text[i])) continue;
    // The cut comes at the lead byte of code point number count, so no character is split; e.g.
    // "äb" with count 1 stops at i=2 and returns "ä". Text with count or fewer code points is
    // returned whole.
    if (seen == count) return std::string(text.substr(0, i));
    ++seen;
  }
  return std::string(text);
}

std::string MigrateText(std::string_view key, std::string_view utf8Default) {
  return Cp1252ToUtf8(VelLangText(key, Utf8ToCp1252(utf8Default)));
}

std::string MigrateFormat(std::string_view key, std::string_view utf8Default,
                          std::initializer_list<TVelFormatArg> args) {
  return VelFormat(MigrateText(key, utf8Default), args);
}

std::string EngineText(std::string_view cp1252) {
  return Cp1252ToUtf8(cp1252);
}

std::string WrapText(std::string_view text, size_t width) {
  std::string result;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string line;
    size_t at = 0;
    while (at < paragraph.size()) {
      const size_t blank = paragraph.find(' ', at);
      const std::string_view word = paragraph.substr(
          at, blank == std::string_view::npos ? std::string_view::npos : blank - at);
      // A word longer than width still goes onto an empty line and stays whole; e.g. width 5, line
      // "ab" and word "cde" give 2+1+3=6 > 5, so "ab" is emitted first.
      if (!line.empty() && Utf8Length(line) + 1 + Utf8Length(word) > width) {
        result += line + "\n";
        line.clear();
      }
      // Adds the separating blank. An empty word, from doubled or leading blanks, also adds one,
      // so "a  b" keeps both blanks.
      if (!line.empty() || word.empty()) line += ' ';
      line += word;
      at = blank == std::string_view::npos ? paragraph.size() : blank + 1;
    }
    result += line;
    // The newline is added only between paragraphs, so text without a trailing break gets none.
    if (end == std::string_view::npos) break;
    result += '\n';
    start = end + 1;
  }
  return result;
}

std::string PadText(std::string_view text, size_t width, bool alignRight) {
  const size_t length = Utf8Length(text);
  const std::string fill(length < width ? width - length : 0, ' ');
  return alignRight ? fill + std::string(text) : std::string(text) + fill;
}

std::string FormatTable(const std::vector<std::string>& titles,
                        const std::vector<std::vector<std::string>>& rows, bool lastIsTotal,
                        std::string_view indent) {
  std::vector<size_t> widths;
  for (const std::string& t : titles)
    widths.push_back(Utf8Length(t));
  // Cells beyond the number of titles are ignored, and line() fills missing cells with blanks.
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], Utf8Length(row[c]));
  const auto line = [&](const std::vector<std::string>& cells) {
    std::string text(indent);
    for (size_t c = 0; c < widths.size(); ++c) {
      if (c > 0) text += "  ";
      text += PadText(c < cells.size() ? cells[c] : std::string(), widths[c], c > 0);
    }
    return text + "\n";
  };
  // The rule spans every column plus the two-blank gaps; e.g. widths 5 and 3 give 5+3+2 = 10
  // dashes.
  size_t ruleWidth = widths.empty() ? 0 : 2 * (widths.size() - 1);
  for (const size_t w : widths)
    ruleWidth += w;
  const std::string rule = std::string(indent) + std::string(ruleWidth, '-') + "\n";
  std::string table = line(titles) + rule;
  for (size_t r = 0; r < rows.size(); ++r) {
    // The second rule goes just before the last row, which is formatted like any other.
    if (lastIsTotal && r + 1 == rows.size()) table += rule;
    table += line(rows[r]);
  }
  return table;
}
