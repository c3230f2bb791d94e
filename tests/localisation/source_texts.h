// The text keys that the program's sources look up, with the compiled German default written next
// to each key: the key literal and the default literal that follows it ("TVelConverter.Close",
// "&Beenden"; a table row; a key field and the default field assigned after it). Comments are
// skipped and adjacent literals joined, so the defaults are the bytes the compiler makes of them.
// A file that converts its texts from UTF-8 (it calls Utf8ToCp1252, or the command line's
// MigrateText/MigrateFormat, which do) may write its defaults in UTF-8; those are given in
// Windows-1252 here, as the program shows them.
#pragma once

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/vel_utils.h"

struct SourceText {
  std::string Key;
  std::string Default;
  bool HasDefault = false;
  std::string Where;  // file:line of the key
};

namespace source_texts {

struct Token {
  bool IsLiteral = false;
  std::string Text;  // the literal's bytes, or the punctuation/word
  int Line = 0;
};

inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a narrow literal's body, from the character after the opening quote; i ends after
// the closing quote.
inline std::string ReadLiteral(const std::string& src, size_t& i, int& line) {
  std::string out;
  while (i < src.size() && src[i] != '"') {
    char c = src[i++];
    if (c == '\n') throw std::runtime_error("line break inside a literal");
    if (c != '\\') {
      out += c;
      continue;
    }
    const char e = src[i++];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7': {
        int value = e - '0';
        for (int n = 0; n < 2 && i < src.size() && src[i] >= '0' && src[i] <= '7'; ++n)
          value = value * 8 + (src[i++] - '0');
        out += static_cast<char>(value);
        break;
      }
      case 'x': {
        int value = 0;
        while (i < src.size() && HexDigit(src[i]) >= 0)
          value = value * 16 + HexDigit(src[i++]);
        out += static_cast<char>(value);
        break;
      }
      case '\n':
        ++line;
        break;
      default:
        out += e;
        break;  // \" \\ \' \?
    }
  }
  ++i;
  return out;
}

inline std::vector<Token> Tokenize(const std::string& src) {
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < src.size()) {
    const char c = src[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (src.compare(i, 2, "//") == 0) {
      while (i < src.size() && src[i] != '\n')
        ++i;
    } else if (src.compare(i, 2, "/*") == 0) {
      const size_t end = src.find("*/", i + 2);
      for (size_t k = i; k < std::min(end, src.size()); ++k)
        line += src[k] == '\n';
      i = end == std::string::npos ? src.size() : end + 2;
    } else if (c == '"') {
      ++i;
      const int start = line;
      std::string text = ReadLiteral(src, i, line);
      if (!tokens.empty() && tokens.back().IsLiteral) {
        tokens.back().Text += text;  // adjacent literals are one
      } else {
        tokens.push_back({true, std::move(text), start});
      }
    } else if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1])) &&
               i + 1 < src.size() && std::isxdigit(static_cast<unsigned char>(src[i + 1]))) {
      ++i;  // a digit separator
    } else if (c == '\'') {
      ++i;
      while (i < src.size() && src[i] != '\'')
        i += src[i] == '\\' ? 2 : 1;
      ++i;
      tokens.push_back({false, "'", line});
    } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
      size_t end = i;
      while (end < src.size() &&
             (std::isalnum(static_cast<unsigned char>(src[end])) || src[end] == '_'))
        ++end;
      std::string word = src.substr(i, end - i);
      i = end;
      if (i < src.size() && src[i] == '"' && word.ends_with('R')) {
        // A raw literal: R"delim( ... )delim".
        const size_t open = src.find('(', i);
        const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
        const size_t stop = src.find(close, open);
        if (open == std::string::npos || stop == std::string::npos)
          throw std::runtime_error("unterminated raw literal at line " + std::to_string(line));
        const int start = line;
        for (size_t k = i; k < stop; ++k)
          line += src[k] == '\n';
        tokens.push_back({true, src.substr(open + 1, stop - open - 1), start});
        i = stop + close.size();
        continue;
      }
      if (i < src.size() && src[i] == '"' &&
          (word == "u8" || word == "L" || word == "u" || word == "U")) {
        continue;  // an encoding prefix: the literal follows as usual
      }
      tokens.push_back({false, std::move(word), line});
    } else {
      tokens.push_back({false, std::string(1, c), line});
      ++i;
    }
  }
  return tokens;
}

// Valid UTF-8 with at least one multi-byte sequence: no German Windows-1252 text is that.
inline bool IsMultiByteUtf8(const std::string& text) {
  bool multiByte = false;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80             ? 1
                    : (c & 0xE0) == 0xC0 ? 2
                    : (c & 0xF0) == 0xE0 ? 3
                    : (c & 0xF8) == 0xF0 ? 4
                                         : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    multiByte |= length > 1;
    i += length;
  }
  return multiByte;
}

// A default belongs to a key when it is the next literal and nothing but a separator, a field
// name or an assignment stands between them (no call, no block).
inline bool FindDefault(const std::vector<Token>& tokens, size_t key, std::string& def) {
  for (size_t k = key + 1; k < tokens.size() && k <= key + 6; ++k) {
    const Token& t = tokens[k];
    if (t.IsLiteral) {
      def = t.Text;
      return true;
    }
    if (t.Text == "(" || t.Text == ")" || t.Text == "{" || t.Text == "}") return false;
  }
  return false;
}

}  // namespace source_texts

// Every key literal of the .cpp and .h files below the folders (missing folders are skipped).
inline std::vector<SourceText> ScanSourceTexts(const std::vector<std::filesystem::path>& folders) {
  static const std::regex kKey("TVel[A-Za-z0-9_]*\\.[A-Za-z][A-Za-z0-9_]*");
  std::vector<SourceText> result;
  for (const auto& folder : folders) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      const auto ext = entry.path().extension();
      if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string src{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      std::vector<source_texts::Token> tokens;
      try {
        tokens = source_texts::Tokenize(src);
      } catch (const std::exception& e) {
        throw std::runtime_error(entry.path().string() + ": " + e.what());
      }
      const bool convertsUtf8 = src.find("Utf8ToCp1252(") != std::string::npos ||
                                src.find("MigrateText(") != std::string::npos ||
                                src.find("MigrateFormat(") != std::string::npos;
      for (size_t i = 0; i < tokens.size(); ++i) {
        if (!tokens[i].IsLiteral || !std::regex_match(tokens[i].Text, kKey)) continue;
        SourceText text;
        text.Key = tokens[i].Text;
        text.Where = entry.path().string() + ":" + std::to_string(tokens[i].Line);
        text.HasDefault = source_texts::FindDefault(tokens, i, text.Default);
        if (text.HasDefault && convertsUtf8 && source_texts::IsMultiByteUtf8(text.Default)) {
          text.Default = Utf8ToCp1252(text.Default);
        }
        result.push_back(std::move(text));
      }
    }
  }
  return result;
}
