// The two shared steps that turn a stored file into usable content.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class TVelAes256;
class TVelSourceQuery;

// UTF-16 text to 8-bit text of the code page: a base character and a following combining mark
// become one precomposed character where the code page has one, other combining marks are
// dropped, and every other missing character becomes "?".
std::string WideToCodePage(std::u16string_view text, int codePage);

// The HTML content of the current row of row (its column kFile_HtmlInhalt), read from dbo.tFile
// with the detail query and decrypted; nothing when the row has no HTML file.
std::optional<std::string> LoadHtmlContent(const TVelSourceQuery& row, TVelSourceQuery& detail,
                                           const TVelAes256& cipher);
