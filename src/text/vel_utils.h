// The program's general helpers: files and folders, text, encodings, compression, identifiers.
// Strings are 8-bit Windows-1252 bytes unless a name says otherwise; positions are 1-based.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "text/vel_datetime.h"

// A file that exists but cannot be opened.
class EFOpenError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file that cannot be created.
class EFCreateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// EConvertError (a text that is not a valid number) comes with vel_datetime.h.

// A corrupt zlib stream.
class EZDecompressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Files and folders. Paths use "/" on this platform; folder results end with "/".
// The whole content; EFOpenError when the file cannot be opened, empty when reading fails.
std::string ReadFileToString(const std::string& fileName);
// Creates or overwrites the file; EFCreateError when it cannot be created, false when writing
// fails.
bool WriteStringToFile(const std::string& fileName, std::string_view data);
// False when source does not exist or copying fails; EFOpenError / EFCreateError when a file
// cannot be opened or created.
bool CopyFileContents(const std::string& source, const std::string& dest);
bool DeleteFileSafe(const std::string& fileName);
// Creates all missing folders of path; false on any failure.
bool ForceFolder(const std::string& path);
// Deletes the files of path, subfolders (recursively, or only when empty) and path itself;
// true when every file and subfolder went (path itself does not count). Symbolic links are
// removed, never followed.
bool DeleteFolder(const std::string& path, bool recursive);
// Adds folder + name of every entry that is not a folder and matches mask ("*" and "?", letter
// case ignored as on the original platform, "*.*" matches every name); not recursive.
void FindFiles(const std::string& folder, const std::string& mask, std::vector<std::string>& list);
// $TMPDIR, else /tmp, with a trailing "/".
std::string GetTempFolder();
// Opens the file with the desktop's associated program (xdg-open); true when it was started.
bool OpenWithShell(const std::string& fileName);
// The version the build embeds: "%d.%d.%d.%d" with fourParts, else "%d.%d.%d build %d".
std::string FileVersionText(bool fourParts);
// Drops TAB, LF, CR, '"', '*', ':', '<', '>', '?', '|' and 0x80; "/" and "\" become "-" with
// slashesToDash and are dropped otherwise; with keepLastDotOnly also "!", ";" and every "."
// but the last go. A result of 256 characters or more is cut to 255, keeping its extension.
std::string SanitizeFileName(std::string_view name, bool slashesToDash, bool keepLastDotOnly);

// Text.
void SplitString(std::string_view text, std::string_view delimiter, std::vector<std::string>& list,
                 bool keepEmpty, bool trimParts);
std::string PadLeft(std::string_view text, char c, size_t width);
// Position of the last occurrence of subText starting at or before from (letter case ignored);
// from <= 0 means the end of text; 0 when there is none.
int LastPosText(std::string_view subText, std::string_view text, int from = 0);
enum TReplaceFlags : unsigned { rfNone = 0, rfReplaceAll = 1, rfIgnoreCase = 2 };
std::string ReplaceText(std::string_view text, std::string_view oldText, std::string_view newText,
                        unsigned flags);
// "YYYY-MM-DD hh:mm:ss"; 0, and a value outside years 1 to 9999, give "0000-00-00 00:00:00".
std::string DateTimeToText(TDateTime value);
// Fixed notation with 15 decimals, trailing zeros dropped but one kept ("2.5", "3.0"); 0 and
// NaN give "0.0", infinities "INF" / "-INF". Independent of the C locale.
std::string FloatToText(char decimalChar, double value);
// The first decimalChar read as the point; blanks around and a leading sign allowed.
// EConvertError "%s is not a valid floating point value" otherwise.
double TextToFloat(std::string_view text, char decimalChar);
// Trim: characters of code 32 and below.
std::string Trim(std::string_view text);
// Case-insensitive compare of Windows-1252 text (letters of the code page, umlauts included):
// byte order of the upper-case forms; negative, 0 or positive.
int CompareTextAnsi(std::string_view a, std::string_view b);
bool SameTextAnsi(std::string_view a, std::string_view b);
// Equal but for the case of the ASCII letters A-Z (protocol names, tags and member names).
bool SameTextAscii(std::string_view a, std::string_view b);
std::string UpperCaseAnsi(std::string_view text);

// Encodings.
// Standard alphabet with "=" padding; lineBreaks cuts lines of 76 characters with CR LF between.
std::string Base64Encode(std::string_view data, bool lineBreaks);
// Skips every character outside the alphabet; an incomplete last group yields its whole bytes.
std::string Base64Decode(std::string_view text);
// Form encoding: letters, digits, "-", "_", "." stay, " " becomes "+", the rest "%XX".
std::string UrlEncode(std::string_view text);
// "+" is a space; "%" takes up to two following characters as a hexadecimal byte (0 when they
// are not hexadecimal).
std::string UrlDecode(std::string_view text);
// Received text to Windows-1252: "ISO-8859-1", "ISO-8859-15", "UTF-8"/"UTF8" (letter case
// ignored). UTF-8 text that is ASCII or not well-formed stays unchanged unless force is set.
// Other charsets: unchanged.
std::string FromCharset(std::string_view text, std::string_view charset, bool force);
// Windows-1252 text for sending in "UTF-8"/"UTF8", "ISO-8859-1" or "ISO-8859-15" (nearest
// ASCII where the ISO set lacks a character); other charsets: unchanged.
std::string ToCharset(std::string_view text, std::string_view charset);
// Conversions at the program's edges: Windows-1252 to and from UTF-8 and UTF-16.
// Characters that Windows-1252 lacks become "?" (no best-fit look-alikes), each ill-formed
// UTF-8 sequence one "?"; decomposed letters are composed first (NFC). The five bytes the
// code page leaves undefined map to the C1 controls U+0081 ... and back. Never raises.
std::string Cp1252ToUtf8(std::string_view text);
// Converts always; FromCharset(text, "UTF-8", false) instead leaves text that is ASCII or not
// well-formed UTF-8 unchanged.
std::string Utf8ToCp1252(std::string_view text);
std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);

// Compression in the zlib format at level 1.
std::string ZCompressText(std::string_view data);
// Largest decompressed text (256 MiB, as large as a body the transports take into memory) and
// file (4 GiB). A stream can expand a thousandfold, so a few kilobytes sent by a server could
// otherwise claim gigabytes; inflating stops as soon as the output passes the limit.
inline constexpr size_t ZMaxTextSize = size_t{256} * 1024 * 1024;
inline constexpr uint64_t ZMaxFileSize = uint64_t{4} * 1024 * 1024 * 1024;
// EZDecompressionError on a corrupt or truncated stream and on output beyond maxSize; bytes
// after the stream are ignored.
std::string ZDecompressText(std::string_view data, size_t maxSize = ZMaxTextSize);
// Compresses source from position 0 into dest from position 0; false on any failure.
bool ZCompressStream(std::iostream& source, std::iostream& dest);
// False when sourceFile is missing or corrupt or names the same file as destFile;
// EZDecompressionError when the output would pass maxSize. No partial destFile is left.
bool ZDecompressFile(const std::string& sourceFile, const std::string& destFile,
                     uint64_t maxSize = ZMaxFileSize);

// Identifiers and guards.
// Ten characters of 0-9 and A-Z from the time and a process-wide counter; thread-safe. More
// than 65535 identifiers in one second wait for the next second rather than repeat.
std::string NewUniqueId();
// MD5 of a fresh NewUniqueId as 32 upper-case hexadecimal digits.
std::string NewUniqueHash();
// An exclusive lock on the file name + ".lock" in $XDG_RUNTIME_DIR (else the temporary folder),
// held until the process ends; false when another holder (also in this process) has it.
// std::system_error when the lock file cannot be created.
bool SingleInstanceCheck(const std::string& name);
