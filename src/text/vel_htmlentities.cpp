/*
 * Builds the case-sensitive table that maps entity names to one-byte Windows-1252 characters, and
 * hands the same instance to every caller. BuildEntities gathers name and character pairs from
 * three sources in a fixed order: the Latin-1 names by position, then the Windows-1252 names with
 * explicit codes, then the other entries. It then assigns them to the list in one step.
 */
#include "text/vel_htmlentities.h"

#include <array>
#include <string>
#include <string_view>

namespace {

// The Latin-1 names in code order, 0xA1 to 0xFF.
constexpr std::array<std::string_view, 95> kLatin1Names = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",
    "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",
    "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",
    "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave",
    "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde",
    "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

// A name paired with the byte it stands for.
struct TEntity {
  std::string_view name;
  unsigned char code;
};

// The names of the Windows-1252 row 0x80 to 0x9F.
constexpr TEntity kWindowsNames[] = {
    {"euro", 0x80},   {"sbquo", 0x82},  {"fnof", 0x83},   {"bdquo", 0x84},  {"hellip", 0x85},
    {"dagger", 0x86}, {"Dagger", 0x87}, {"circ", 0x88},   {"permil", 0x89}, {"Scaron", 0x8A},
    {"lsaquo", 0x8B}, {"OElig", 0x8C},  {"Zcaron", 0x8E}, {"lsquo", 0x91},  {"rsquo", 0x92},
    {"ldquo", 0x93},  {"rdquo", 0x94},  {"bull", 0x95},   {"ndash", 0x96},  {"mdash", 0x97},
    {"tilde", 0x98},  {"trade", 0x99},  {"scaron", 0x9A}, {"rsaquo", 0x9B}, {"oelig", 0x9C},
    {"zcaron", 0x9E}, {"Yuml", 0x9F},
};

// Entries the tokenizer resolves before it consults the table; kept so that the table is
// complete on its own.
constexpr TEntity kOtherNames[] = {
    {"nbsp", 0xA0}, {"lsqb", '['}, {"rsqb", ']'}, {"lcub", '{'}, {"rcub", '}'},
    {"lt", '<'},    {"gt", '>'},   {"quot", '"'}, {"amp", '&'},  {"apos", '\''},
    {"nbsp", 0xA0}, {"#91", '['},  {"#93", ']'},  {"#123", '{'}, {"#125", '}'},
};

TNvpList BuildEntities() {
  std::vector<TNvpNode> nodes;
  auto add = [&nodes](std::string_view name, unsigned char code) {
    // Each value is a one-character string holding the code byte.
    nodes.push_back({std::string(name), std::string(1, static_cast<char>(code))});
  };
  for (size_t i = 0; i < kLatin1Names.size(); ++i) {
    // The position gives the code: index 0 is 0xA1, index 1 (cent) is 0xA2, and the last of the 95
    // is 0xFF.
    add(kLatin1Names[i], static_cast<unsigned char>(0xA1 + i));
  }
  for (const TEntity& e : kWindowsNames)
    add(e.name, e.code);
  // These come last, after the Latin-1 and Windows-1252 names.
  for (const TEntity& e : kOtherNames)
    add(e.name, e.code);
  TNvpList list(true);
  // All nodes go into the list through a single Assign call.
  list.Assign(nodes);
  return list;
}

}  // namespace

const TNvpList& HtmlEntities() {
  // Built on the first call. C++ initialises a function-local static once, even when several
  // callers arrive first at the same time.
  static const TNvpList entities = BuildEntities();
  return entities;
}
